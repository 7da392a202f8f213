/*
 * Runs LocalBrain::post from start to finish against a scripted page and a scripted model server,
 * then checks the traces it leaves: the result, the browser calls, the questions the server
 * received and the log beside the proof image. A test sets up a FakeBrowser, queues the model's
 * answers in the order they will be asked for, and calls post(), which blocks until the run ends.
 * The server, the sleeper and the run number are shared, so init() resets or advances them before
 * each test. The parse and menu tests call their functions directly, without a page or server.
 */
#include "Core/JSON.h"
#include "FakeBrowser.h"
#include "FakeLlamaServer.h"
#include "ManualSleeper.h"
#include "Sender/LocalBrain.h"
#include "Sender/OpenAIStyleChat.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using test::FakeBrowser;
using test::FakeLlamaServer;
using test::ref;

namespace {

const QString reply = QStringLiteral("Thanks for asking!   I built a small tool\nfor exactly this.");

// A thread page with a comment box and a post button. Typing fills the box; pressing the button
// moves the box's text into the thread.
void threadPage(FakeBrowser& browser)
{
    browser.page.url = QStringLiteral("https://www.reddit.com/r/tools/comments/1/");
    browser.page.text = QStringLiteral("Which tool do you use for notes?");
    // The search box and the message link are decoys. A run has to leave both out of the model's
    // menu, which makes b1 number 0 and c1 number 1.
    browser.page.refs = { ref(QStringLiteral("s1"), QStringLiteral("textbox"), QStringLiteral("Search Reddit")),
        ref(QStringLiteral("b1"), QStringLiteral("textbox"), QStringLiteral("Add a comment")),
        ref(QStringLiteral("c1"), QStringLiteral("button"), QStringLiteral("Comment")),
        ref(QStringLiteral("m1"), QStringLiteral("link"), QStringLiteral("Send message")) };
    // Other calls, or these two on other elements, change nothing here, so a wrong target shows up
    // as a reply that never appears.
    browser.onAction = [](FakeBrowser& b, const QString& call, const PageRef& r, const QString& text) {
        if (call == QLatin1String("type") && r.ref == QLatin1String("b1"))
            b.setValue(QStringLiteral("b1"), text);
        if (call == QLatin1String("click") && r.ref == QLatin1String("c1")) {
            // The box's value has to be copied into the thread before it is cleared below; the
            // other way round the thread would gain an empty "you: " line.
            for (const PageRef& e : b.page.refs) {
                if (e.ref == QLatin1String("b1"))
                    b.page.text += QStringLiteral("\nyou: ") + e.value.value_or(QString());
            }
            b.setValue(QStringLiteral("b1"), std::nullopt);
        }
    };
}

// Builds one model answer: move("click", 0, "r") gives
// {"action":"click","element":0,"reason":"r"}. The strings go in without escaping, so they must
// hold no quotes or backslashes.
QString move(const char* action, int element, const char* reason)
{
    return QStringLiteral("{\"action\":\"%1\",\"element\":%2,\"reason\":\"%3\"}")
        .arg(QLatin1String(action))
        .arg(element)
        .arg(QLatin1String(reason));
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

namespace QTest {
// QCOMPARE calls this to print a mismatch, so it must be declared before the first comparison of
// this type. Qt frees the result with delete[], hence a qstrdup copy and not a pointer into the
// temporary byte array.
template <> char* toString(const ClaudePostResult& result)
{
    return qstrdup(QStringLiteral("%1 %2").arg(int(result.kind)).arg(result.text).toUtf8().constData());
}
} // namespace QTest

class TestBrain : public QObject {
    Q_OBJECT
    FakeLlamaServer server;
    QTemporaryDir dir;
    test::ManualSleeper sleeper;
    // Raised by init() before each test and each data row, so the first proof is named
    // 20260101-120000-lead1-proof.png and files left by an earlier run can't satisfy or spoil a
    // check.
    int run = 0;

    QString proofPath() { return dir.filePath(QStringLiteral("20260101-120000-lead%1-proof.png").arg(run)); }

    // Runs one whole post. The request and the chat are locals, which works because await returns
    // only when the run is over.
    ClaudePostResult post(FakeBrowser& browser, int maxSteps = 14,
        QString url = QStringLiteral("https://www.reddit.com/r/tools/comments/1/"))
    {
        ClaudePost request(Site::reddit, url, reply, QStringLiteral("Chromium"), proofPath());
        OpenAIStyleChat chat(server.url(), QStringLiteral("tiny-vl"));
        return test::await(LocalBrain::post(request, browser, chat, maxSteps, sleeper));
    }

    // Text of the question with this index, counted from 0 within the current test. Message 0 is
    // the system prompt and message 1 the question, whose first part is the text and whose second,
    // if there is one, is the screenshot.
    QString userText(int request) const
    {
        const JSON body = JSON::parse(server.requests().at(request).body);
        return *(*body[u"messages"].element(1))[u"content"].element(0)->member(u"text")->string();
    }
    qsizetype contentParts(int request) const
    {
        const JSON body = JSON::parse(server.requests().at(request).body);
        return qsizetype((*body[u"messages"].element(1))[u"content"].arrayValue()->size());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        // The tests index and count requests from zero, so what earlier runs sent has to be
        // dropped.
        server.clear();
        sleeper.waits.clear();
        ++run;
    }

    // Paste into the box, press Comment, see the reply in the thread: posted, with proof and log.
    void postsAndProves()
    {
        FakeBrowser browser;
        threadPage(browser);
        // The words before the brace matter: the JSON has to be picked out of chatter. This click
        // on the box leads to the reply being typed, and the paste_reply on the button leads to a
        // press, so the kind of element decides what happens, not the action word.
        server.scriptContent(QStringLiteral("Sure: ") + move("click", 0, "reply box is empty"));
        server.scriptContent(move("paste_reply", 0, "post it"));

        QCOMPARE(post(browser), ClaudePostResult::posted());
        QCOMPARE(browser.calls.first(), QStringLiteral("open https://www.reddit.com/r/tools/comments/1/"));
        QVERIFY(browser.calls.contains(QStringLiteral("type b1")));
        QVERIFY(browser.calls.contains(QStringLiteral("click c1")));
        // Pins the number, order and length of the pauses in a run of two moves, so an added or
        // reordered wait fails here.
        QCOMPARE(sleeper.seconds(), QList<double>({ 2.0, 1.0, 1.5, 1.5 }));

        QCOMPARE(server.requests().size(), 2);
        // Search boxes and message links never reach the model; the system prompt is the fixed one.
        QCOMPARE(userText(0),
            QStringLiteral("Site: Reddit. Reply pasted already: no.\nElements:\n"
                           "[0] textbox \"Add a comment\"\n[1] button \"Comment\""));
        // With the reply in place the box leaves the menu and the button moves from number 1 to 0.
        // A number therefore has meaning only for the question it answers.
        QCOMPARE(
            userText(1), QStringLiteral("Site: Reddit. Reply pasted already: yes.\nElements:\n[0] button \"Comment\""));
        QCOMPARE(contentParts(0), 2); // the screenshot went along
        const JSON body = JSON::parse(server.requests().at(0).body);
        QCOMPARE(*(*body[u"messages"].element(0))[u"content"].string(), LocalBrain::systemPrompt);
        QCOMPARE(LocalBrain::systemPrompt.size(), 737);
        QCOMPARE((*body[u"response_format"][u"json_schema"][u"schema"][u"properties"][u"element"][u"enum"].arrayValue())
                     .size(),
            size_t(2));

        // A missing or undecodable file loads as a null image of width 0, so this also proves that
        // a picture was saved.
        QVERIFY(QImage(proofPath()).width() == 40);
        // One line for each answer, with pasted as it stood before the move: the first move did
        // the pasting and still logs false.
        QCOMPARE(readAll(LocalBrain::movesLogPath(proofPath())),
            QStringLiteral("move click 0 textbox 'Add a comment' | pasted=false | reply box is empty\n"
                           "move paste_reply 0 button 'Comment' | pasted=true | post it\n"));
    }

    void screenshotFailures()
    {
        FakeBrowser browser;
        threadPage(browser);
        browser.failing.insert(QStringLiteral("screenshot"), QStringLiteral("no pixels"));
        server.scriptContent(move("paste_reply", 0, ""));
        server.scriptContent(move("done", 0, ""));
        // The questions go without an image, and the confirmed post goes without a proof.
        browser.onAction
            = [inner = browser.onAction](FakeBrowser& b, const QString& call, const PageRef& r, const QString& text) {
                  // The earlier handler has to go first: it fills the box, and the lines below
                  // then empty it. In the other order the reply would stay in the box. The reply
                  // shows up in the thread here without a press of the post button.
                  inner(b, call, r, text);
                  if (call == QLatin1String("type")) { // the site posts on its own once pasted
                      b.page.text += QStringLiteral("\n") + text;
                      b.setValue(QStringLiteral("b1"), std::nullopt);
                  }
              };
        QCOMPARE(post(browser), ClaudePostResult::posted());
        QCOMPARE(contentParts(0), 1);
        QVERIFY(!QFile::exists(proofPath()));
    }

    // The questions column shows how early a run stopped: 0 means the page or the step limit ended
    // it before the model was asked.
    void couldNot_data()
    {
        QTest::addColumn<QString>("answer"); // empty: the server fails
        QTest::addColumn<QString>("pageText"); // extra page text
        QTest::addColumn<int>("maxSteps");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("questions");
        QTest::newRow("stuck with reason")
            << move("stuck", 0, "locked thread") << "" << 14 << "Nothing was posted: locked thread." << 1;
        QTest::newRow("stuck without reason") << QStringLiteral("{\"action\":\"stuck\"}") << "" << 14
                                              << "The backup brain got stuck on this page. Nothing was posted." << 1;
        // The body of the failed response, "oops", ends up in the message, and the single question
        // shows that the request isn't repeated.
        QTest::newRow("server error")
            << ""
            << "" << 14 << "The backup brain couldn't use your browser: The backup brain didn't answer (oops)." << 1;
        QTest::newRow("no steps")
            << move("stuck", 0, "") << "" << 0
            << "The backup brain couldn't finish this one in time. Nothing else was touched; press "
               "Send to try again."
            << 0;
        // The page is checked before the model is asked, so the queued answer stays unused in this
        // row and the next.
        QTest::newRow("captcha")
            << move("stuck", 0, "") << "Please verify you are human" << 14
            << "A captcha showed up on Reddit, so nothing was posted. Open the post, solve it, then "
               "press Send again."
            << 0;
        QTest::newRow("signed out") << move("stuck", 0, "") << "Log in to Reddit" << 14
                                    << "You're not signed in to Reddit in your browser. Sign in, then press Send again."
                                    << 0;
    }
    void couldNot()
    {
        QFETCH(QString, answer);
        QFETCH(QString, pageText);
        QFETCH(int, maxSteps);
        QFETCH(QString, text);
        QFETCH(int, questions);
        FakeBrowser browser;
        threadPage(browser);
        browser.page.text += QStringLiteral("\n") + pageText;
        if (answer.isEmpty())
            server.script(500, "oops");
        else
            server.scriptContent(answer);
        QCOMPARE(post(browser, maxSteps), ClaudePostResult::couldNot(text));
        QCOMPARE(server.requests().size(), questions);
    }

    // Once the post button was pressed with the reply in place, the reply may be up however the
    // run ends; it is never reported as not posted. What the page showed then is named, for the
    // engine to stop the run as it would.
    void aPressThatNeverShowsMayHavePosted_data()
    {
        QTest::addColumn<int>("maxSteps");
        QTest::addColumn<QString>("after"); // what happens once the post button is clicked
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seen"); // -1: nothing seen
        const QString mayBe = QStringLiteral(" It may already be on the thread: look there before you send it again.");
        const QString unseen = QStringLiteral("The backup brain pressed the post button but couldn't see the reply go "
                                              "up.")
            + mayBe;
        QTest::newRow("stuck after the press") << 14 << "stuck" << unseen << -1;
        // Two steps cover exactly the paste and the press, leaving none for another question.
        QTest::newRow("out of steps after the press") << 2 << "" << unseen << -1;
        // No third answer is queued for this row or the two after it: what the page or the browser
        // does after the press has to end the run.
        QTest::newRow("a captcha after the press")
            << 14 << "captcha"
            << "A captcha showed up on Reddit right after the backup brain pressed the post button." + mayBe
            << int(NeedsYou::Kind::captcha);
        QTest::newRow("signed out after the press")
            << 14 << "signed out"
            << "Reddit asked you to sign in right after the backup brain pressed the post button." + mayBe
            << int(NeedsYou::Kind::login);
        QTest::newRow("the browser fails after the press")
            << 14 << "fails"
            << "The backup brain pressed the post button, then couldn't use your browser: The tab went away." + mayBe
            << -1;
    }
    void aPressThatNeverShowsMayHavePosted()
    {
        QFETCH(int, maxSteps);
        QFETCH(QString, after);
        QFETCH(QString, text);
        QFETCH(int, seen);
        FakeBrowser browser;
        threadPage(browser);
        // The press goes through but the page never shows the reply.
        browser.onAction = [inner = browser.onAction, after](
                               FakeBrowser& b, const QString& call, const PageRef& r, const QString& typed) {
            if (call != QLatin1String("click")) {
                // Typing still reaches the copied handler and fills the box, so the run gets as
                // far as the press.
                inner(b, call, r, typed);
                return;
            }
            // The click never moves the reply, so the thread stays as it was. The snapshot failure
            // is set only at this point because the page must be readable up to the press.
            if (after == u"captcha")
                b.page.text += QStringLiteral("\nVerify you are human");
            else if (after == u"signed out")
                b.page.url = QStringLiteral("https://www.reddit.com/login/");
            else if (after == u"fails")
                b.failing.insert(QStringLiteral("snapshot"), QStringLiteral("The tab went away."));
        };
        server.scriptContent(move("click", 0, "reply box is empty"));
        server.scriptContent(move("paste_reply", 0, "post it"));
        if (after == u"stuck")
            server.scriptContent(move("stuck", 0, "nothing happened"));
        const ClaudePostResult result = post(browser, maxSteps);
        // Confirms the press itself, since the same endings without one are reported as couldNot.
        QVERIFY(browser.calls.contains(QStringLiteral("click c1")));
        QCOMPARE(result,
            ClaudePostResult::mayHavePosted(text, seen < 0 ? std::nullopt : std::optional(NeedsYou::Kind(seen))));
    }

    // The link is checked before the browser is touched, which is why no page is set up.
    void invalidLink()
    {
        FakeBrowser browser;
        QCOMPARE(post(browser, 14, QStringLiteral("not a link")),
            ClaudePostResult::couldNot(QStringLiteral("The post link isn't valid.")));
        QVERIFY(browser.calls.isEmpty());
    }

    // Unreadable answers, numbers outside the menu and unknown moves each cost a step; the last
    // allowed step's press is never confirmed.
    void wastedSteps()
    {
        FakeBrowser browser;
        threadPage(browser);
        server.scriptContent(QStringLiteral("} nothing {"));
        // The menu holds numbers 0 and 1. An answer of 7 is well formed but names no element, so
        // the log writes "7?" with no role or name after it.
        server.scriptContent(move("click", 7, "far away"));
        server.scriptContent(move("dance", 0, ""));
        server.scriptContent(move("scroll", 0, "look further"));
        QCOMPARE(post(browser, 4).text,
            QStringLiteral("The backup brain couldn't finish this one in time. Nothing else was "
                           "touched; press Send to try again."));
        QVERIFY(browser.calls.contains(QStringLiteral("scroll")));
        QCOMPARE(readAll(LocalBrain::movesLogPath(proofPath())),
            QStringLiteral("unreadable (2 choices): } nothing {\n"
                           "move click 7? | pasted=false | far away\n"
                           "move dance 0 textbox 'Add a comment' | pasted=false | \n"
                           "move scroll 0 textbox 'Add a comment' | pasted=false | look further\n"));
    }

    // A paste that never shows on the page leaves the next question at "no".
    void unseenPaste()
    {
        FakeBrowser browser;
        threadPage(browser);
        // With no handler, typing leaves the box empty. Whether the reply counts as pasted is read
        // from the page, not from having typed it.
        browser.onAction = nullptr;
        server.scriptContent(move("paste_reply", 0, ""));
        server.scriptContent(move("stuck", 0, ""));
        post(browser);
        QVERIFY(userText(1).contains(QStringLiteral("Reply pasted already: no.")));
    }

    // The object is taken from the first opening brace to the last closing one. In these rows
    // broken JSON or an action that isn't text makes the answer unreadable, while a bad element or
    // reason is dropped and the move kept.
    void parse_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("action");
        QTest::addColumn<qint64>("element"); // -1: none
        QTest::addColumn<QString>("reason");
        QTest::newRow("surrounded, upper case, digits")
            << "ok {\"action\":\"CLICK\",\"element\":\"12\",\"reason\":\"r\"} bye" << true << "click" << qint64(12)
            << "r";
        // A negative number passes, since parse knows nothing of the menu; the range is checked
        // later.
        QTest::newRow("signed digits") << "{\"action\":\"click\",\"element\":\"-3\"}" << true << "click" << qint64(-3)
                                       << "";
        // The fraction is not cut to 1. Like " 4" and 1e300 below, it gives no element instead of
        // a nearby one that the model didn't name.
        QTest::newRow("fraction") << "{\"action\":\"click\",\"element\":1.5}" << true << "click" << qint64(-1) << "";
        QTest::newRow("digits with space")
            << "{\"action\":\"click\",\"element\":\" 4\"}" << true << "click" << qint64(-1) << "";
        QTest::newRow("huge") << "{\"action\":\"click\",\"element\":1e300}" << true << "click" << qint64(-1) << "";
        QTest::newRow("reason not text") << "{\"action\":\"done\",\"reason\":5}" << true << "done" << qint64(-1) << "";
        QTest::newRow("braces reversed") << "}{\"action\":\"done\"" << false << "" << qint64(-1) << "";
        // From first brace to last this spans both objects, and the comma between them makes it
        // invalid JSON.
        QTest::newRow("array") << "{\"action\":\"done\"},{}" << false << "" << qint64(-1) << "";
        QTest::newRow("action not text") << "{\"action\":3}" << false << "" << qint64(-1) << "";
    }
    void parse()
    {
        QFETCH(QString, answer);
        QFETCH(bool, readable);
        QFETCH(QString, action);
        QFETCH(qint64, element);
        QFETCH(QString, reason);
        const auto move = LocalBrain::parse(answer);
        QCOMPARE(move.has_value(), readable);
        if (move) {
            QCOMPARE(move->action, action);
            QCOMPARE(move->element.value_or(-1), element);
            QCOMPARE(move->reason, reason);
        }
    }

    void menus()
    {
        PageSnapshot page;
        for (int i = 0; i < 30; ++i)
            page.refs.append(
                ref(QStringLiteral("r%1").arg(i), QStringLiteral("button"), QStringLiteral("Reply %1").arg(i)));
        // Prepending gives the order p, d, x, r0 and so on, so the first entry of a menu shows
        // whether these three were filtered out.
        page.refs.prepend(ref(QStringLiteral("x"), QStringLiteral("button"), QStringLiteral("Send now")));
        page.refs.prepend(ref(QStringLiteral("d"), QStringLiteral("textbox"), QStringLiteral("Comment"), {}, true));
        page.refs.prepend(ref(QStringLiteral("p"), QStringLiteral("button"), QStringLiteral(" \tSend reply\t")));
        const auto normal = LocalBrain::menu(page, false);
        // Thirty reply buttons qualify and the limit is 25, so five are dropped.
        QCOMPARE(normal.refs.size(), 25);
        QCOMPARE(normal.refs.first().ref, QStringLiteral("r0")); // "send" without "post" and disabled boxes left out
        const auto pasted = LocalBrain::menu(page, true);
        // After pasting the limit is 10 and text boxes go. "Send reply" now counts as a post
        // button while "Send now" still doesn't, which is why "Reply 0" follows at number 1.
        QCOMPARE(pasted.refs.size(), 10);
        QCOMPARE(pasted.refs.first().ref, QStringLiteral("p"));
        // Whitespace around a name doesn't stop it from matching, but the list shows the name
        // untrimmed.
        QVERIFY(pasted.list.startsWith(QStringLiteral("[0] button \" \tSend reply\t\"\n[1] button \"Reply 0\"")));
        // With no short post button the normal menu comes back.
        PageSnapshot plain;
        // This box has no name, so the list shows its value instead.
        plain.refs = { ref(QStringLiteral("b"), QStringLiteral("textbox"), std::nullopt, QStringLiteral("draft")) };
        QCOMPARE(LocalBrain::menu(plain, true).list, QStringLiteral("[0] textbox \"draft\""));
    }
};

QTEST_MAIN(TestBrain)
#include "tst_brain.moc"
