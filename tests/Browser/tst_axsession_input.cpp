// Input on the everyday-browser session against the fake driver: recovering from redraws, the
// position click used before typing, pasting, and handing the own profile's window to others.
#include "Browser/AXBrowserSession.h"
#include "Browser/BrowserError.h"
#include "Browser/ProfileBrowserSession.h"
#include "SessionTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMimeData>
#include <QProcess>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// The window the session binds: at (10, 100) on screen, 1000 by 500 points, shot at 2000 pixels
// wide, so positions are sent at twice their distance from the window's corner.
QJsonObject geometry()
{
    return { { "structured",
        QJsonObject{ { "window_bounds", QJsonObject{ { "x", 10 }, { "y", 100 }, { "w", 1000 }, { "h", 500 } } },
            { "screenshot_width", 2000 } } } };
}

// A window the driver could not take a picture of.
QJsonObject geometryWithoutShot()
{
    return { { "structured",
        QJsonObject{ { "window_bounds", QJsonObject{ { "x", 10 }, { "y", 100 }, { "w", 1000 }, { "h", 500 } } },
            { "degraded_reason", "no permission" } } } };
}

// A 200-point-wide box whose middle is `dy` points below the window's top and 200 right of its
// left edge (so a position click lands at x 400 in the screenshot).
QJsonObject frameAt(double dy, double height = 20)
{
    return { { "x", 110 }, { "y", 100 + dy - height / 2 }, { "w", 200 }, { "h", height } };
}

// The page as the driver reads it: a web area holding the reply box "box", seen at `frame`.
QJsonObject page(const QJsonValue& frame = QJsonValue::Null, bool withBox = true)
{
    QJsonArray elements{ QJsonObject{
        { "depth", 1 }, { "element_index", 1 }, { "role", "AXWebArea" }, { "label", "Thread" } } };
    QJsonObject box{ { "depth", 2 }, { "element_index", 2 }, { "element_token", "box" }, { "role", "AXTextArea" },
        { "label", "Reply" } };
    if (frame.isObject())
        box.insert("frame", frame);
    if (withBox)
        elements.append(box);
    return { { "structured", QJsonObject{ { "elements", elements } } } };
}

QJsonObject failed(const QString& text)
{
    return { { "isError", true }, { "text", text } };
}

QJsonObject ok()
{
    return { { "structured", QJsonObject{ { "ok", true } } } };
}

// A running Arc with one big window (pid 77, window 5), then the given window-state and run-steps
// answers in order.
QJsonObject script(const QJsonArray& windowStates, const QJsonArray& runSteps)
{
    const QJsonArray windows{
        QJsonObject{ { "structured", QJsonObject{ { "windows", QJsonArray{ QJsonObject{ { "pid", 77 } } } } } } },
        QJsonObject{ { "structured",
            QJsonObject{ { "windows",
                QJsonArray{ QJsonObject{ { "layer", 0 }, { "is_on_screen", true },
                    { "bounds", QJsonObject{ { "h", 900 } } }, { "window_id", 5 } } } } } } }
    };
    return { { "answers",
        QJsonObject{ { "list_windows", windows }, { "get_window_state", windowStates }, { "run_steps", runSteps } } } };
}

// The reply box as the caller last saw it, before the page was redrawn and its token changed.
PageRef oldBox(bool richText = true)
{
    return PageRef{ "old", "textbox", QStringLiteral("Reply"), std::nullopt, { "click", "type" }, false, richText };
}

const char* tokenClick = R"([{"click":{"element_token":"old"}}])";
const char* retriedClick = R"([{"click":{"element_token":"box"}}])";
const char* escapeStep = R"([{"press_key":{"delivery_mode":"foreground","key":"escape"}}])";
const char* scrollDownBy5
    = R"([{"scroll":{"amount":5,"delivery_mode":"foreground","direction":"down","x":1000,"y":500}}])";
const char* scrollUpBy5 = R"([{"scroll":{"amount":5,"delivery_mode":"foreground","direction":"up","x":1000,"y":500}}])";
const char* scrollDownBy4
    = R"([{"scroll":{"amount":4,"delivery_mode":"foreground","direction":"down","x":1000,"y":500}}])";
const char* pasteStep = R"([{"hotkey":{"delivery_mode":"foreground","keys":["cmd","v"]}}])";
const char* typeIntoOld
    = R"([{"click":{"delivery_mode":"foreground","element_token":"old"}},{"hotkey":{"delivery_mode":"foreground","keys":["cmd","v"]}}])";
const char* typeIntoBox
    = R"([{"click":{"delivery_mode":"foreground","element_token":"box"}},{"hotkey":{"delivery_mode":"foreground","keys":["cmd","v"]}}])";

QString clickAt(double x, double y)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{ QJsonObject{
                          { "click", QJsonObject{ { "x", x }, { "y", y }, { "delivery_mode", "foreground" } } } } })
            .toJson(QJsonDocument::Compact));
}

// The steps of every "run_steps" call, one compact JSON text each.
QStringList sentSteps(const FakeDriver& fake)
{
    QStringList out;
    for (const auto& [name, arguments] : toolCalls(fake)) {
        if (name == u"run_steps")
            out << QString::fromUtf8(QJsonDocument(arguments.value("steps").toArray()).toJson(QJsonDocument::Compact));
    }
    return out;
}

qsizetype callsOf(const FakeDriver& fake, const QString& tool)
{
    return toolNames(fake).count(tool);
}

} // namespace

class TestAXSessionInput : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    std::unique_ptr<FakeDriver> fake;
    std::unique_ptr<DriverClient> driver;
    std::shared_ptr<FakeTabs> tabs;
    std::shared_ptr<ManualSleeper> sleeps = std::make_shared<ManualSleeper>();

    QClipboard* clipboard() const { return QGuiApplication::clipboard(); }

    // A session bound to Arc's window 5, its tab opened at `url`, with no waits recorded yet.
    std::unique_ptr<AXBrowserSession> openedSession(
        const QJsonObject& answers, const QString& url = QStringLiteral("https://www.reddit.com/r/x"))
    {
        fake->setScript(answers);
        auto session = std::make_unique<AXBrowserSession>(
            *driver, QStringLiteral("Arc"), tabs, clipboard(), sleeps, SystemClock());
        test::await(session->open(QUrl(url)));
        sleeps->waits.clear();
        return session;
    }

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }
    void init()
    {
        fake = std::make_unique<FakeDriver>();
        driver = std::make_unique<DriverClient>(DriverMode::installed, FakeDriver::binary(), QStringLiteral("b"), true);
        tabs = std::make_shared<FakeTabs>();
        sleeps = std::make_shared<ManualSleeper>();
    }
    void cleanup() { driver->stop(); }

    // Which failures count as a redraw, and the pop-up that is closed first when a sheet is in the way.
    void redrawMarkers_data()
    {
        QTest::addColumn<QString>("firstError");
        QTest::addColumn<QJsonArray>("runSteps");
        QTest::addColumn<bool>("boxStillThere");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("error");

        const QString sheet = QStringLiteral("A Sheet Blocks the target");
        QTest::newRow("sheet: Escape, then read again")
            << sheet << QJsonArray{ failed(sheet), ok() } << true << QStringList{ tokenClick, escapeStep, retriedClick }
            << 1 << QString();
        QTest::newRow("sheet: a failing Escape is ignored")
            << sheet << QJsonArray{ failed(sheet), failed("no window"), ok() } << true
            << QStringList{ tokenClick, escapeStep, retriedClick } << 1 << QString();
        for (const char* marker :
            { "Element token is STALE", "the node went away", "No longer in the tree", "ancestry changed" }) {
            QTest::newRow(marker) << QString::fromUtf8(marker) << QJsonArray{ failed(marker), ok() } << true
                                  << QStringList{ tokenClick, retriedClick } << 1 << QString();
        }
        QTest::newRow("no marker: thrown at once")
            << "Request timed out" << QJsonArray{ failed("Request timed out") } << true << QStringList{ tokenClick }
            << 0 << "Clicking Reply: Request timed out";
        QTest::newRow("box gone after the redraw")
            << "token is stale" << QJsonArray{ failed("token is stale") } << false << QStringList{ tokenClick } << 1
            << "Clicking Reply: token is stale";
    }
    void redrawMarkers()
    {
        QFETCH(QString, firstError);
        QFETCH(QJsonArray, runSteps);
        QFETCH(bool, boxStillThere);
        QFETCH(QStringList, sent);
        QFETCH(int, reads);
        QFETCH(QString, error);
        auto session = openedSession(script({ page(QJsonValue::Null, boxStillThere) }, runSteps));

        QCOMPARE(failure(session->click(oldBox())), error.isEmpty() ? QStringLiteral("(no error)") : error);
        QCOMPARE(sentSteps(*fake), sent);
        QCOMPARE(callsOf(*fake, "get_window_state"), reads);
        QCOMPARE(sleeps->millis(), QList<qint64>(reads, 600));
    }

    // The driver's refusal becomes the error's type where it arrives; the element's own name, which
    // is the page's text, is never read for it.
    void refusalTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("change"); // BrowserError::PageChange
        QTest::addColumn<QStringList>("sent");
        using Change = BrowserError::PageChange;
        QTest::newRow("stale token") << "Reply"
                                     << "Element token is STALE" << int(Change::redrawn) << QStringList{ tokenClick };
        QTest::newRow("sheet in the way")
            << "Reply"
            << "A sheet blocks the target" << int(Change::sheetBlocks) << QStringList{ tokenClick, escapeStep };
        QTest::newRow("no change") << "Reply"
                                   << "Request timed out" << int(Change::none) << QStringList{ tokenClick };
        QTest::newRow("marker words in the name")
            << "No longer stale"
            << "Request timed out" << int(Change::none) << QStringList{ tokenClick };
    }
    void refusalTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, answer);
        QFETCH(int, change);
        QFETCH(QStringList, sent);
        // After a page change the box is gone from the page read again, so the first error is the answer.
        auto session = openedSession(script({ page(QJsonValue::Null, false) }, { failed(answer), ok() }));
        PageRef box = oldBox();
        box.name = name;
        std::optional<BrowserError> thrown;
        try {
            test::await(session->click(box));
        } catch (const BrowserError& error) {
            thrown = error;
        }
        QVERIFY(thrown);
        QCOMPARE(thrown->kind(), BrowserError::Kind::refused);
        QCOMPARE(int(thrown->pageChange()), change);
        QCOMPARE(thrown->message(), QStringLiteral("Clicking ") + name + QStringLiteral(": ") + answer);
        QCOMPARE(sentSteps(*fake), sent);
        const int reads = change == int(BrowserError::PageChange::none) ? 0 : 1;
        QCOMPARE(callsOf(*fake, "get_window_state"), reads);
    }

    // At most six attempts after the first failure; the first error is the one reported.
    void sixAttempts_data()
    {
        QTest::addColumn<int>("succeedsOn"); // attempt whose action succeeds, -1 for none
        QTest::addColumn<QString>("error");
        QTest::newRow("first attempt") << 0 << QString();
        QTest::newRow("sixth attempt") << 5 << QString();
        QTest::newRow("never") << -1 << "Clicking Reply: token is stale";
    }
    void sixAttempts()
    {
        QFETCH(int, succeedsOn);
        QFETCH(QString, error);
        // The box is never seen on screen, so every failed attempt scrolls down and tries again.
        QJsonArray states;
        QJsonArray runSteps{ failed("token is stale") };
        QStringList sent{ tokenClick };
        const int attempts = succeedsOn < 0 ? 6 : succeedsOn + 1;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            states << page() << geometry();
            if (attempt == succeedsOn) {
                runSteps << ok();
                sent << retriedClick;
            } else {
                runSteps << failed(QStringLiteral("attempt %1: still stale").arg(attempt)) << ok();
                sent << retriedClick << scrollDownBy5;
            }
        }
        runSteps << failed("a seventh attempt was made");
        auto session = openedSession(script(states, runSteps));

        QCOMPARE(failure(session->click(oldBox())), error.isEmpty() ? QStringLiteral("(no error)") : error);
        QCOMPARE(sentSteps(*fake), sent);
        QCOMPARE(sleeps->millis(), QList<qint64>(attempts, 600));
    }

    // After a failed retry the box is clicked where it was seen when that is 80 points below the
    // window's top and 40 above its bottom (both included); otherwise the page is scrolled towards it.
    void recoveryClicksOrScrolls_data()
    {
        QTest::addColumn<QJsonValue>("frame");
        QTest::addColumn<QString>("third");
        QTest::newRow("50 below the top") << QJsonValue(frameAt(50)) << scrollUpBy5;
        QTest::newRow("79.5 below the top") << QJsonValue(frameAt(79.5)) << scrollUpBy5;
        QTest::newRow("80 below the top") << QJsonValue(frameAt(80)) << clickAt(400, 160);
        QTest::newRow("40 above the bottom") << QJsonValue(frameAt(460)) << clickAt(400, 920);
        QTest::newRow("39.5 above the bottom") << QJsonValue(frameAt(460.5)) << scrollDownBy5;
        QTest::newRow("30 above the bottom") << QJsonValue(frameAt(470)) << scrollDownBy5;
        QTest::newRow("never seen") << QJsonValue() << scrollDownBy5;
        QTest::newRow("no height") << QJsonValue(frameAt(200, 0)) << scrollDownBy5;
    }
    void recoveryClicksOrScrolls()
    {
        QFETCH(QJsonValue, frame);
        QFETCH(QString, third);
        auto session = openedSession(script(
            { page(frame), geometry(), page(frame) }, { failed("token is stale"), failed("still stale"), ok() }));

        test::await(session->click(oldBox()));
        const QStringList sent = sentSteps(*fake);
        QCOMPARE(sent.mid(0, 3), (QStringList{ tokenClick, retriedClick, third }));
        // A position click ends the recovery; a scroll leads to another attempt, which succeeds.
        QCOMPARE(sent.size(), third.contains(u"scroll") ? 4 : 3);

        const auto calls = toolCalls(*fake);
        const QJsonObject window{ { "pid", 77 }, { "window_id", 5 }, { "session", session->sessionID() } };
        QJsonObject geometryArguments = window;
        geometryArguments.insert("include_accessibility_tree", false);
        const auto geometryCall = std::find_if(calls.begin(), calls.end(),
            [](const auto& call) { return call.first == u"get_window_state" && !call.second.contains("tree_format"); });
        QVERIFY(geometryCall != calls.end());
        QCOMPARE(geometryCall->second, geometryArguments);
        const auto stepsCall
            = std::find_if(calls.begin(), calls.end(), [](const auto& call) { return call.first == u"run_steps"; });
        QJsonObject stepsArguments = stepsCall->second;
        stepsArguments.remove("steps");
        QCOMPARE(stepsArguments, window);
    }

    // Two boxes named Reply, a one-line field above a rich area: after a redraw the area, like the
    // caller's box, is the one clicked again; the position click before typing takes the first.
    void sameNameBoxes_data()
    {
        QTest::addColumn<bool>("typing");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("redraw recovery") << false
                                         << QStringList{ tokenClick, R"([{"click":{"element_token":"area"}}])" };
        QTest::newRow("position click") << true << QStringList{ clickAt(400, 400), pasteStep };
    }
    void sameNameBoxes()
    {
        QFETCH(bool, typing);
        QFETCH(QStringList, sent);
        const QJsonArray elements{ QJsonObject{ { "depth", 1 }, { "element_index", 1 }, { "role", "AXWebArea" } },
            QJsonObject{ { "depth", 2 }, { "element_index", 2 }, { "element_token", "field" },
                { "role", "AXTextField" }, { "label", "Reply" }, { "frame", frameAt(200) } },
            QJsonObject{ { "depth", 2 }, { "element_index", 3 }, { "element_token", "area" }, { "role", "AXTextArea" },
                { "label", "Reply" }, { "frame", frameAt(300) } } };
        auto session = openedSession(
            script({ QJsonObject{ { "structured", QJsonObject{ { "elements", elements } } } }, geometry() },
                { typing ? ok() : failed("token is stale"), ok() }));
        if (typing)
            test::await(session->type(oldBox(), QStringLiteral("hello")));
        else
            test::await(session->click(oldBox()));
        QCOMPARE(sentSteps(*fake), sent);
    }

    // What ends a recovery that got as far as the window: no place or picture of it (their own
    // errors), or a click by position that fails (its error, not the first one).
    void recoveryErrors_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("sent");
        const QString long200 = QString(200, QLatin1Char('a'));
        const QString longText = long200 + QStringLiteral("CUT");
        QTest::newRow("no window bounds")
            << QJsonObject{ { "structured", QJsonObject{ { "screenshot_width", 2000 } } }, { "text", longText } }
            << "Couldn't see where the window is (" + long200 + ")" << 2;
        QTest::newRow("no height")
            << QJsonObject{ { "structured",
                                QJsonObject{ { "window_bounds", QJsonObject{ { "x", 0 }, { "y", 0 }, { "w", 9 } } },
                                    { "screenshot_width", 2000 } } },
                   { "text", "bounds without height" } }
            << "Couldn't see where the window is (bounds without height)" << 2;
        QTest::newRow("no screenshot, a reason")
            << QJsonObject{ { "structured",
                                QJsonObject{ { "window_bounds",
                                                 QJsonObject{ { "x", 0 }, { "y", 0 }, { "w", "wide" }, { "width", 900 },
                                                     { "height", 500 } } },
                                    { "degraded_reason", "Screen Recording is off" } } },
                   { "text", "ignored" } }
            << "Couldn't take a picture of the window (Screen Recording is off)" << 2;
        QTest::newRow("no screenshot, no reason")
            << QJsonObject{ { "structured",
                                QJsonObject{ { "window_bounds",
                                    QJsonObject{ { "x", 0 }, { "y", 0 }, { "w", 900 }, { "h", 500 } } } } },
                   { "text", longText } }
            << "Couldn't take a picture of the window (" + long200 + ")" << 2;
        // A window or picture with no width would put the click at the window's corner, or nowhere.
        QTest::newRow("zero-width window")
            << QJsonObject{ { "structured",
                                QJsonObject{ { "window_bounds",
                                                 QJsonObject{ { "x", 0 }, { "y", 0 }, { "w", 0 }, { "h", 500 } } },
                                    { "screenshot_width", 2000 } } },
                   { "text", "flat" } }
            << "Couldn't see where the window is (flat)" << 2;
        QTest::newRow("zero-width picture")
            << QJsonObject{ { "structured",
                                QJsonObject{ { "window_bounds",
                                                 QJsonObject{ { "x", 0 }, { "y", 0 }, { "w", 900 }, { "h", 500 } } },
                                    { "screenshot_width", 0 } } },
                   { "text", "empty picture" } }
            << "Couldn't take a picture of the window (empty picture)" << 2;
        QTest::newRow("click by position fails") << geometry() << "Clicking Reply: the click missed" << 3;
    }
    void recoveryErrors()
    {
        QFETCH(QJsonObject, state);
        QFETCH(QString, error);
        QFETCH(int, sent);
        auto session = openedSession(script({ page(frameAt(200)), state },
            { failed("token is stale"), failed("still stale"), failed("the click missed") }));
        QCOMPARE(failure(session->click(oldBox())), error);
        QCOMPARE(sentSteps(*fake), (QStringList{ tokenClick, retriedClick, clickAt(400, 400) }.mid(0, sent)));
    }

    // Before typing, the box is clicked where it is seen only when strictly more than 80 points
    // below the window's top and 40 above its bottom; otherwise it scrolls down by 4 and looks again.
    void positionClickBeforeTyping_data()
    {
        QTest::addColumn<double>("dy");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QList<qint64>>("waits");
        const QStringList scrolled{ scrollDownBy4, typeIntoOld };
        QTest::newRow("80.5 below the top")
            << 80.5 << QStringList{ clickAt(400, 161), pasteStep } << QList<qint64>{ 300, 400 };
        QTest::newRow("40.5 above the bottom")
            << 459.5 << QStringList{ clickAt(400, 919), pasteStep } << QList<qint64>{ 300, 400 };
        QTest::newRow("exactly 80 below the top") << 80.0 << scrolled << QList<qint64>{ 700, 400 };
        QTest::newRow("exactly 40 above the bottom") << 460.0 << scrolled << QList<qint64>{ 700, 400 };
        QTest::newRow("near the top still scrolls down") << 50.0 << scrolled << QList<qint64>{ 700, 400 };
    }
    void positionClickBeforeTyping()
    {
        QFETCH(double, dy);
        QFETCH(QStringList, sent);
        QFETCH(QList<qint64>, waits);
        // After one scroll the box is gone from the page, so typing falls back to the token click.
        auto session
            = openedSession(script({ page(frameAt(dy)), geometry(), page(QJsonValue::Null, false) }, { ok() }));
        // The caller's box is not rich text while the page's is: the position click does not care.
        test::await(session->type(oldBox(false), QStringLiteral("hello")));
        QCOMPARE(sentSteps(*fake), sent);
        QCOMPARE(sleeps->millis(), waits);
    }

    // When the position click does not happen, the token click pastes; a recovery that ends with
    // a click by position needs a paste of its own. The user's text is back on the clipboard afterwards.
    void typeFallsBack_data()
    {
        QTest::addColumn<QJsonObject>("firstLook");
        QTest::addColumn<QJsonArray>("runSteps");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("error");
        // No picture of the window at first, so the position click gives up at once.
        QTest::newRow("token click on the retry")
            << geometryWithoutShot() << QJsonArray{ failed("token is stale"), ok() }
            << QStringList{ typeIntoOld, typeIntoBox } << QString();
        QTest::newRow("click by position")
            << geometryWithoutShot() << QJsonArray{ failed("token is stale"), failed("still stale"), ok() }
            << QStringList{ typeIntoOld, typeIntoBox, clickAt(400, 400), pasteStep } << QString();
        QTest::newRow("refused") << geometryWithoutShot() << QJsonArray{ failed("The box is read-only") }
                                 << QStringList{ typeIntoOld } << "Typing the reply: The box is read-only";
        // A picture zero pixels wide counts as none: no click lands on the window's corner.
        const QJsonObject flatShot{ { "structured",
            QJsonObject{ { "window_bounds", QJsonObject{ { "x", 10 }, { "y", 100 }, { "w", 1000 }, { "h", 500 } } },
                { "screenshot_width", 0 } } } };
        QTest::newRow("zero-width picture") << flatShot << QJsonArray{ failed("token is stale"), ok() }
                                            << QStringList{ typeIntoOld, typeIntoBox } << QString();
    }
    void typeFallsBack()
    {
        QFETCH(QJsonObject, firstLook);
        QFETCH(QJsonArray, runSteps);
        QFETCH(QStringList, sent);
        QFETCH(QString, error);
        auto session
            = openedSession(script({ page(frameAt(200)), firstLook, page(frameAt(200)), geometry() }, runSteps));
        clipboard()->setText(QStringLiteral("the user's own text"));

        QCOMPARE(failure(session->type(oldBox(), QStringLiteral("hello"))),
            error.isEmpty() ? QStringLiteral("(no error)") : error);
        QCOMPARE(sentSteps(*fake), sent);
        QCOMPARE(clipboard()->text(), QStringLiteral("the user's own text"));
    }

    // X's boxes get plain text; other sites get the formatted form too. With no text of the user's
    // to put back, the reply stays on the clipboard.
    void pasteByHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("rich");
        QTest::newRow("x.com") << "https://x.com/someone/status/1" << false;
        QTest::newRow("subdomain of x.com") << "https://mobile.x.com/someone/status/1" << false;
        QTest::newRow("former domain") << "https://mobile.twitter.com/someone/status/1" << false;
        QTest::newRow("reddit") << "https://www.reddit.com/r/x/comments/1" << true;
        QTest::newRow("ends in x.com but is not it") << "https://max.com/t" << true;
    }
    void pasteByHost()
    {
        QFETCH(QString, url);
        QFETCH(bool, rich);
        auto session = openedSession(script({ page(frameAt(200)), geometry() }, { ok() }), url);
        clipboard()->clear();
        const QString reply = QStringLiteral("Two things:\n\n- one\n- two");

        test::await(session->type(oldBox(), reply));
        QCOMPARE(sentSteps(*fake), (QStringList{ clickAt(400, 400), pasteStep }));
        const QMimeData* data = clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), reply);
        QCOMPARE(data->hasHtml(), rich);
        if (rich)
            QVERIFY(data->html().contains(QStringLiteral("<ul><li>one</li><li>two</li></ul>")));
    }

    // A running browser on the own profile with a normal window is handed over as it is: one
    // window list, no driver session.
    void corvaneWindowReusesRunningBrowser()
    {
        const QString name = QStringLiteral("Handover%1").arg(QCoreApplication::applicationPid());
        QProcess browser;
        browser.start(QStringLiteral("bash"),
            { "-c",
                QStringLiteral("exec -a 'browser --user-data-dir=%1 --flag' sleep 30")
                    .arg(ProfileBrowserSession::profileFolder(name)) });
        QVERIFY(browser.waitForStarted());
        QTRY_VERIFY(test::await(ProfileBrowserSession::profileInUse(name)));
        const qint64 pid = browser.processId();
        const QJsonArray windows{ QJsonObject{ { "layer", 3 }, { "window_id", 1 } }, "junk",
            QJsonObject{ { "layer", 0 }, { "window_id", 8 } }, QJsonObject{ { "layer", 0 }, { "window_id", 9 } } };
        fake->setScript(QJsonObject{ { "answers",
            QJsonObject{ { "list_windows",
                QJsonArray{ QJsonObject{ { "structured", QJsonObject{ { "windows", windows } } } } } } } } });

        const auto window = test::await(ProfileBrowserSession::openCorvaneWindow(*driver, name, SystemClock(), sleeps));
        browser.kill();
        browser.waitForFinished();
        QCOMPARE(window, (std::pair<qint64, qint64>(pid, 8)));
        QCOMPARE(toolCalls(*fake),
            (QList<std::pair<QString, QJsonObject>>{ { "list_windows", QJsonObject{ { "pid", pid } } } }));
    }

    // Without one, a session for the profile is started and left open for whoever asked.
    void corvaneWindowStartsProfile()
    {
        fake->setScript(QJsonObject{ { "answers",
            QJsonObject{ { "browser_prepare",
                             QJsonArray{ QJsonObject{ { "structured", QJsonObject{ { "prepared_pid", 321 } } } } } },
                { "list_windows",
                    QJsonArray{ QJsonObject{ { "structured",
                        QJsonObject{
                            { "windows", QJsonArray{ QJsonObject{ { "layer", 0 }, { "window_id", 6 } } } } } } } } },
                { "get_browser_state",
                    QJsonArray{ QJsonObject{ { "structured",
                        QJsonObject{ { "mutation_allowed", true }, { "target_id", "T" },
                            { "tabs", QJsonArray{ QJsonObject{ { "tab_id", "a" } } } } } } } } } } } });
        const QString name = QStringLiteral("Nobody%1").arg(QCoreApplication::applicationPid());

        const auto window = test::await(ProfileBrowserSession::openCorvaneWindow(*driver, name, SystemClock(), sleeps));
        QCOMPARE(window, (std::pair<qint64, qint64>(321, 6)));
        QCOMPARE(
            toolNames(*fake), (QStringList{ "start_session", "browser_prepare", "list_windows", "get_browser_state" }));
    }
};

QTEST_MAIN(TestAXSessionInput)
#include "tst_axsession_input.moc"
