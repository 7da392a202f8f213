/*
 * Runs AXBrowserSession against a scripted driver and fake tabs, and compares what callers get
 * back with the tool calls, waits and tab calls made on the way. A script lists answers per tool,
 * taken in order, so one driver call more or fewer shifts the later answers of that tool. The
 * tests cover a whole session, the guard on the session's own tab, binding to the right window,
 * error sentences and role names.
 */
#include "Browser/AXBrowserSession.h"
#include "Browser/BrowserError.h"
#include "SessionTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Window 5 is the big on-screen one with the highest z-index; the others are ruled out one rule each.
const char* life = R"({"answers": {
  "list_windows": [{"structured": {"windows": [{"pid": 77}]}},
                   {"structured": {"windows": [
                     {"layer": 0, "is_on_screen": true, "bounds": {"h": 900}, "z_index": 3, "window_id": 4},
                     {"layer": 1, "is_on_screen": true, "bounds": {"h": 900}, "z_index": 9, "window_id": 1},
                     {"layer": 0, "is_on_screen": false, "bounds": {"h": 900}, "z_index": 9, "window_id": 2},
                     {"layer": 0, "is_on_screen": true, "bounds": {"height": 300}, "z_index": 9, "window_id": 3},
                     {"layer": 0, "is_on_screen": "yes", "bounds": {"h": 900}, "z_index": 9, "title": "Remote DEBUGGING on", "window_id": 6},
                     {"layer": 0, "is_on_screen": 1, "bounds": {"h": "800"}, "z_index": 7, "window_id": 5}]}}],
  "get_window_state": [
    {"structured": {"elements": [
       {"depth": 1, "element_index": 1, "element_token": "chrome", "role": "AXButton", "actions": ["AXPress"], "frame": {"x": 0, "y": 0, "w": 5, "h": 5}},
       {"depth": 2, "element_index": 2, "role": "AXWebArea", "label": "Thread title"},
       {"depth": 3, "element_index": 3, "element_token": 42, "role": "AXTextArea", "label": "Reply", "value": "Draft", "frame": {"x": 100, "y": 300, "w": 200, "h": 40}},
       {"depth": 3, "element_index": 4, "element_token": "l", "role": "AXLink", "title": "Read More"},
       {"depth": 3, "element_index": 5, "element_token": "p", "role": "AXButton", "label": "Post", "actions": ["AXPress"], "enabled": "no"},
       {"depth": 2, "element_index": 6, "element_token": "out", "role": "AXButton", "label": "Outside", "actions": ["AXPress"]}],
     "observations": [{"parent_index": 3, "label": "Seen Text"}, {"parent_index": 6, "label": "hidden"}]}},
    {"structured": {"window_bounds": {"x": 0, "y": 0, "width": 1000, "h": 900}, "screenshot_width": 2000}},
    {"writeFile": {"pathArg": "screenshot_out_file", "base64": "iVBORw0K"}, "text": "saved"}],
  "run_steps": [{"isError": true, "text": "element token is stale"}, {"structured": {"ok": false}, "text": "still stale"},
                {"structured": {"ok": true}}, {"structured": {"ok": true}}, {"structured": {"ok": "yes"}}]
}})";

// The same script with the page read twice: once by the caller and once by the redraw recovery.
QByteArray lifeReadTwice()
{
    // QJson objects and arrays are values, so the edited array has to be put back at both levels
    // before root shows the change.
    QJsonObject root = QJsonDocument::fromJson(QByteArray(life)).object();
    QJsonObject answers = root["answers"].toObject();
    QJsonArray states = answers["get_window_state"].toArray();
    // The answers are now page, page, window geometry, screenshot. Without the copy, the
    // recovery's read would get the geometry, which has no elements.
    states.insert(1, states.at(0));
    answers["get_window_state"] = states;
    root["answers"] = answers;
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

// One TestHome serves the whole run, while each test, and each data row, gets a new fake driver
// and a client for it.
class TestAXSession : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    // Declared before the client, so that the client is destroyed first.
    std::unique_ptr<FakeDriver> fake;
    std::unique_ptr<DriverClient> driver;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }
    void init()
    {
        fake = std::make_unique<FakeDriver>();
        driver = std::make_unique<DriverClient>(DriverMode::installed, FakeDriver::binary(), QStringLiteral("b"), true);
    }
    // Runs after a failed test too, so the client is stopped before init() replaces the fake it
    // talks to.
    void cleanup() { driver->stop(); }

    void throughItsLife()
    {
        fake->setScript(lifeReadTwice());
        auto tabs = std::make_shared<FakeTabs>();
        const auto sleeps = std::make_shared<ManualSleeper>();
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("user's own text"));
        AXBrowserSession session(*driver, QStringLiteral("Arc"), tabs, clipboard, sleeps, SystemClock());
        QCOMPARE(session.label(), QStringLiteral("Arc \u00B7 your profile"));
        // The last part is a number from 100 to 999, as in cv-ax-4321-507.
        QVERIFY(QRegularExpression(QStringLiteral("^cv-ax-\\d+-[1-9]\\d\\d$")).match(session.sessionID()).hasMatch());

        test::await(session.open(QUrl(QStringLiteral("https://example.com/t?q=\"x\""))));
        // Tab 7/11 is the one the fake opens. The quotes in the address must reach the tab layer
        // percent-encoded, as %22.
        QCOMPARE(tabs->calls.mid(0, 5),
            (QStringList{ "openTab Arc", "activeTab Arc 7", "setURL Arc 7/11 https://example.com/t?q=%22x%22",
                "isLoading Arc", "isLoading Arc" }));
        // The whole record is compared, so a wait that is added, changed or moved fails here. The
        // two 500 ms entries go with the two isLoading polls above.
        QCOMPARE(sleeps->millis(), (QList<qint64>{ 600, 500, 500, 1200 }));

        const PageSnapshot page = test::await(session.snapshot());
        // This address is neither in the driver's script nor the one passed to open(), so a
        // snapshot that merely repeated the opened address would fail.
        QCOMPARE(page.url, QStringLiteral("https://example.com/page"));
        QCOMPARE(page.title, QStringLiteral("Thread title"));
        // The web area is element 2 at depth 2. Elements 3 to 5 lie deeper and are its content;
        // element 6, back at depth 2, ends it, which drops "Outside" and the observation under
        // parent 6. The observation under parent 3 stays. Text is lowercased, a box gives its
        // label and then its value, and the link without a label gives its title.
        QCOMPARE(page.text, QStringLiteral("reply\ndraft\nread more\npost\nseen text"));
        // The link appears in the text but gives no ref, while the reply box gives one, although
        // the script lists no actions for either.
        QCOMPARE(page.refs.size(), 2);
        // The numeric token 42 comes back as text, and an AXTextArea offers click and type and
        // counts as rich text.
        QCOMPARE(page.refs[0],
            (PageRef{
                "42", "textbox", QStringLiteral("Reply"), QStringLiteral("Draft"), { "click", "type" }, false, true }));
        // The script's "enabled": "no" is text, not a boolean, and still has to disable the
        // button. AXPress reads as click.
        QCOMPARE(
            page.refs[1], (PageRef{ "p", "button", QStringLiteral("Post"), std::nullopt, { "click" }, true, false }));

        // A stale token: read again, the same box fails again, so it is clicked where it was seen.
        sleeps->waits.clear();
        // The second run_steps answer has "ok": false but no isError, and must count as a failure
        // all the same; the third accepts the click by position.
        test::await(session.click(page.refs[0]));
        QCOMPARE(sleeps->millis(), QList<qint64>{ 600 });

        test::await(session.scrollDown());
        // The answer's own text is just "saved"; the bytes come back through the file whose path
        // the session sent.
        QCOMPARE(test::await(session.screenshot()), QByteArray::fromBase64("iVBORw0K"));
        // Neither the clicks, the scroll nor the screenshot may disturb what the user had copied.
        QCOMPARE(clipboard->text(), QStringLiteral("user's own text"));
        test::await(session.close());
        QCOMPARE(tabs->calls.last(), QStringLiteral("closeTab Arc 7/11"));

        const auto calls = toolCalls(*fake);
        const QString id = session.sessionID();
        // Positions for the checks below: 1 and 2 list windows, 3 reads the page, 4 is the stale
        // click, 5 the second read, 6 the retry, 7 the window geometry, 8 the click by position, 9
        // the scroll and 10 the screenshot.
        QCOMPARE(toolNames(*fake),
            (QStringList{ "start_session", "list_windows", "list_windows", "get_window_state", "run_steps",
                "get_window_state", "run_steps", "get_window_state", "run_steps", "run_steps", "get_window_state",
                "end_session" }));
        QCOMPARE(calls[1].second, (QJsonObject{ { "app", "Arc" } }));
        // The list by app name gave pid 77, and this second list asks for that process's windows.
        QCOMPARE(calls[2].second, (QJsonObject{ { "pid", 77 } }));
        // Window 5 is chosen although its on-screen flag is the number 1 and its height the text
        // "800". Its z-index of 7 beats window 4's 3; the windows with 9 are all ruled out.
        QCOMPARE(calls[3].second,
            (QJsonObject{ { "pid", 77 }, { "window_id", 5 }, { "session", id }, { "tree_format", "elements" },
                { "max_elements", 3000 }, { "timeout_ms", 6000 }, { "include_screenshot", false } }));
        QCOMPARE(calls[4].second["steps"].toArray(),
            (QJsonArray{ QJsonObject{ { "click", QJsonObject{ { "element_token", "42" } } } } }));
        // The box's middle (200, 320) in a 1000-point window shot at 2000 pixels.
        QCOMPARE(calls[8].second["steps"].toArray(),
            (QJsonArray{ QJsonObject{
                { "click", QJsonObject{ { "x", 400 }, { "y", 640 }, { "delivery_mode", "foreground" } } } } }));
        QCOMPARE(calls[9].second["steps"].toArray(),
            (QJsonArray{ QJsonObject{ { "scroll",
                QJsonObject{ { "direction", "down" }, { "by", "page" }, { "amount", 1 },
                    { "delivery_mode", "foreground" } } } } }));
        QVERIFY(calls[10].second["screenshot_out_file"].toString().contains(QStringLiteral("/cv-proof-")));
        // The picture's file must be gone once its bytes have been returned.
        QVERIFY(!QFile::exists(calls[10].second["screenshot_out_file"].toString()));
    }

    void guardStopsEverything()
    {
        fake->setScript(QByteArray(life));
        auto tabs = std::make_shared<FakeTabs>();
        const auto sleeps = std::make_shared<ManualSleeper>();
        AXBrowserSession session(
            *driver, QStringLiteral("Arc"), tabs, QGuiApplication::clipboard(), sleeps, SystemClock());
        test::await(session.start());
        // The session's own tab is 11, so 12 plays the user switching to another one.
        tabs->active = 12;
        const QString switched = QStringLiteral("You switched tabs in Arc, so Corvane stopped. It only works in its "
                                                "own tab. Press Send again when you're done.");
        QCOMPARE(failure(session.snapshot()), switched);
        // This token was never in a page read; the guard has to stop the click before the token
        // matters.
        QCOMPARE(failure(session.click(PageRef{ "t", "button", {}, {}, { "click" }, false, false })), switched);
        QCOMPARE(
            failure(session.type(PageRef{ "t", "textbox", {}, {}, { "type" }, false, false }, QStringLiteral("x"))),
            switched);
        QCOMPARE(failure(session.screenshot()), switched);
        // Tab 12 is still active, so the next check also shows that a refusal by the tab layer is
        // reported in place of the tab switch.
        tabs->refuse = true;
        QCOMPARE(failure(session.scrollDown()),
            QStringLiteral("Arc didn't let Corvane use it: no permission. Check that Arc lets Corvane control its "
                           "tabs, then try again."));
        // The right error isn't enough: a step sent before the check would already have acted on
        // the user's tab.
        QVERIFY(!toolNames(*fake).contains(QStringLiteral("run_steps")));
    }

    // Two browsers of one name: the session works in the browser and window that hold its own
    // tab, not the first of that name, and stops when the driver says the window no longer holds it.
    void bindsToTheBrowserThatHoldsItsTab()
    {
        // Two pairs of window lists, one for each session started below.
        fake->setScript(QByteArray(R"({"answers": {
          "list_windows": [{"structured": {"windows": [{"pid": 77}]}},
                           {"structured": {"windows": [
                             {"layer": 0, "is_on_screen": true, "bounds": {"h": 900}, "z_index": 9, "window_id": 4},
                             {"layer": 0, "is_on_screen": true, "bounds": {"h": 900}, "z_index": 2, "window_id": 3}]}},
                           {"structured": {"windows": [{"pid": 77}]}},
                           {"structured": {"windows": [
                             {"layer": 0, "is_on_screen": true, "bounds": {"h": 900}, "z_index": 9, "window_id": 4},
                             {"layer": 0, "is_on_screen": true, "bounds": {"h": 900}, "z_index": 2, "window_id": 3}]}}],
          "get_window_state": [{"structured": {"elements": []}},
                               {"isError": true, "text": "gone", "structured": {"error": {"code": "no_such_tab"}}}],
          "run_steps": [{"isError": true, "text": "moved", "structured": {"ok": false, "error": {"code": "wrong_window"}}}]
        }})"));
        auto tabs = std::make_shared<FakeTabs>();
        // The list by name offers pid 77, and window 4 has the higher z-index, but the tab's
        // binding names browser 88 and window 3. The binding must win over both.
        tabs->opened = TabAddress{ 3, 11, TabBinding{ 88, 3, QStringLiteral("OWN") } };
        AXBrowserSession session(*driver, QStringLiteral("Arc"), tabs, QGuiApplication::clipboard(),
            std::make_shared<ManualSleeper>(), SystemClock());
        test::await(session.start());
        QCOMPARE(session.pid(), 88);
        QCOMPARE(session.windowID(), 3);
        test::await(session.snapshot());
        // The driver answers with the code wrong_window and the text "moved"; the user gets a full
        // sentence instead.
        QCOMPARE(failure(session.click(PageRef{ "t", "button", {}, {}, { "click" }, false, false })),
            QStringLiteral("Corvane's own tab in Arc moved to another window, so Corvane stopped. It only works in "
                           "its own tab. Press Send again when you're done."));
        // Here the code is no_such_tab, and the advice changes to opening a new tab.
        QCOMPARE(failure(session.snapshot()),
            QStringLiteral("Corvane's own tab in Arc was closed, so Corvane stopped. Press Send again to open a new "
                           "one."));

        const auto calls = toolCalls(*fake);
        QCOMPARE(calls[2].second, (QJsonObject{ { "pid", 88 } }));
        // From the first page read on, each call names the tab as well as the window, which lets
        // the driver notice that they no longer belong together. The list was copied before the
        // second session starts, so it holds the first session's calls only.
        for (qsizetype i = 3; i < calls.size(); ++i) {
            QCOMPARE(calls[i].second["pid"].toInt(), 88);
            QCOMPARE(calls[i].second["window_id"].toInt(), 3);
            QCOMPARE(calls[i].second["tab_id"].toString(), QStringLiteral("OWN"));
        }

        // The window that holds the tab is not one the session may work in: no other takes its place.
        tabs->opened = TabAddress{ 5, 12, TabBinding{ 88, 5, QStringLiteral("NEW") } };
        // The scripted list holds windows 4 and 3 but no 5.
        AXBrowserSession second(*driver, QStringLiteral("Arc"), tabs, QGuiApplication::clipboard(),
            std::make_shared<ManualSleeper>(), SystemClock());
        QCOMPARE(failure(second.start()), QStringLiteral("Couldn't find the Arc window."));
    }

    // The tab layer's refusals read as one sentence each, with permission advice only when
    // permission is what was missing.
    void tabRefusalTexts_data()
    {
        using Cause = BrowserTabsError::Cause;
        QTest::addColumn<QString>("reason"); // empty: the tab layer gave none
        // Stored as an int so the enum needs no metatype declaration; the test casts it back.
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("text");
        QTest::newRow("no grant") << "Not started with the grant." << int(Cause::notAllowed)
                                  << "Arc didn't let Corvane use it: Not started with the grant. Check that Arc lets "
                                     "Corvane control its tabs, then try again.";
        QTest::newRow("not reachable, hint ends in a full stop")
            << "Arc isn't reachable (sign in to the sites there once)." << int(Cause::other)
            << "Corvane couldn't use its tab in Arc: Arc isn't reachable (sign in to the sites there once).";
        // This reason has no full stop and gains one, while the row above ends in one and must not
        // get a second.
        QTest::newRow("minimised window") << "No tab of that window is showing" << int(Cause::other)
                                          << "Corvane couldn't use its tab in Arc: No tab of that window is showing.";
        QTest::newRow("no reason") << "" << int(Cause::other) << "Corvane couldn't use its tab in Arc.";
        // The cause alone decides this sentence; the tab layer's reason is left out.
        QTest::newRow("tab moved to another window")
            << "The window doesn't hold the tab." << int(Cause::tabMoved)
            << "Corvane's own tab in Arc moved to another window, so Corvane stopped. It only works in its own tab. "
               "Press Send again when you're done.";
    }

    void tabRefusalTexts()
    {
        QFETCH(QString, reason);
        QFETCH(int, cause);
        QFETCH(QString, text);
        fake->setScript(QByteArray(life));
        auto tabs = std::make_shared<FakeTabs>();
        AXBrowserSession session(*driver, QStringLiteral("Arc"), tabs, QGuiApplication::clipboard(),
            std::make_shared<ManualSleeper>(), SystemClock());
        test::await(session.start());
        // Switched on after start(), which needs the tab layer to open and bind the tab.
        tabs->refuse = true;
        // An empty column stands for no reason at all, not for a reason that is an empty string.
        tabs->refuseWith = reason.isEmpty() ? std::nullopt : std::optional(reason);
        tabs->refuseCause = BrowserTabsError::Cause(cause);
        QCOMPARE(failure(session.scrollDown()), text);
        // Opening a page goes through the tab layer and scrolling through the driver, yet both
        // must report the refusal in the same words.
        QCOMPARE(failure(session.open(QUrl(QStringLiteral("https://example.com/")))), text);
    }

    void startFailures()
    {
        // The same session fails at three successive points: no running browser, then no tab, then
        // no window that fits.
        fake->setScript(QByteArray(R"({"answers": {"list_windows": [{"structured": {"windows": []}}]}})"));
        auto tabs = std::make_shared<FakeTabs>();
        AXBrowserSession session(*driver, QStringLiteral("Arc"), tabs, QGuiApplication::clipboard(),
            std::make_shared<ManualSleeper>(), SystemClock());
        QCOMPARE(failure(session.start()), QStringLiteral("Arc isn't open. Open it, then try again."));
        // The browser is now found, but the entry has only a pid, with nothing that marks a usable
        // window.
        fake->setScript(QByteArray(R"({"answers": {"list_windows": [{"structured": {"windows": [{"pid": 1}]}}]}})"));
        tabs->opened.reset();
        QCOMPARE(failure(session.start()), QStringLiteral("Couldn't open a tab in Arc."));
        tabs->opened = TabAddress{ 1, 2, std::nullopt };
        QCOMPARE(failure(session.start()), QStringLiteral("Couldn't find the Arc window."));
        test::await(session.close());
        // Tab 1/2 came from a start that failed, and close() is expected not to close it.
        QVERIFY(!tabs->calls.contains(QStringLiteral("closeTab Arc 1/2")));
    }

    void roles()
    {
        QCOMPARE(AXBrowserSession::role(QStringLiteral("AXPopUpButton")), QStringLiteral("button"));
        QCOMPARE(AXBrowserSession::role(QStringLiteral("AXComboBox")), QStringLiteral("textbox"));
        QCOMPARE(AXBrowserSession::role(QStringLiteral("AXImage")), QStringLiteral("image"));
        // A role with no mapping is returned as it came.
        QCOMPARE(AXBrowserSession::role(QStringLiteral("custom")), QStringLiteral("custom"));
    }
};

// With Qt Gui linked, this macro creates the GUI application that the clipboard needs. The moc
// include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAXSession)
#include "tst_axsession.moc"
