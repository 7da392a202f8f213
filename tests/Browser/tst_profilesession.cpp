/*
 * Drives ProfileBrowserSession against a scripted driver and checks its results, the tool calls it
 * sent and the waits it asked for. A test gives FakeDriver a JSON script with answers listed by
 * tool name, runs the session through DriverClient, then reads the calls back with toolCalls().
 * Two ways to start are covered: a browser profile of its own, prepared by the driver, and an
 * existing browser in which FakeTabs stands for the opening of a new window. ManualSleeper records
 * waits in milliseconds, so polling is checked by its numbers. Some tests also run real processes
 * whose command lines look like a browser's.
 */
#include "Browser/BrowserError.h"
#include "Browser/ProfileBrowserSession.h"
#include "SessionTestSupport.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// Wraps an object of tool names and answer lists as the fake driver's script. This is plain
// concatenation: answers must already be valid JSON, since nothing is escaped or parsed here.
QByteArray script(const char* answers)
{
    return QByteArray(R"({"answers":)") + answers + "}";
}

// A profile browser whose first window list is empty, then shows a panel and a normal window,
// and whose driver asks for a prepare step before the window may be driven.
const char* profileLife = R"({
  "start_session": [{"text": "ok"}],
  "browser_prepare": [{"structured": {"prepared_pid": "321"}}, {"structured": {"status": "ok"}}],
  "list_windows": [{"structured": {}}, {"structured": {"windows": [{"layer": 3, "window_id": 9}, "junk", {"layer": 0, "window_id": 5}]}}],
  "get_browser_state": [
    {"structured": {"refusal": {"detail": {"next_call": {"tool": "browser_prepare", "arguments": {"keep": 1, "session": "theirs"}}}}}},
    {"structured": {"mutation_allowed": "YES", "target_id": "T1", "tabs": [{"tab_id": "a"}, {"tab_id": "b", "active": true}], "next_call": {"tool": "browser_prepare"}}},
    {"structured": {"page": {"url": "u", "title": "Thread"}, "outline": "Hello", "content_refs": [{"name": "first"}, {"x": 1}, {"name": "second"}],
                    "refs": [{"ref": "e1", "role": "textbox", "name": "Reply", "actions": ["type", 3, {}], "states": {"editable": "richtext"}},
                             {"ref": "e2", "name": "no role"},
                             {"ref": "e3", "role": "button", "states": {"disabled": 1, "editable": "RichText"}}]}},
    {"images": ["iVBORw0K"]}],
  "browser_navigate": [{"structured": {"status": "ok"}}],
  "browser_click": [{"structured": {"status": "refused", "error": {"hint": "covered by a dialog"}, "message": "m"}}],
  "browser_type": [{"text": "typed"}],
  "end_session": [{"isError": true, "text": "gone"}]
})";

} // namespace

// fake and driver are made anew for each test, so scripts and recorded calls don't carry over,
// while home lasts for the whole run. Members are destroyed in reverse order, so driver goes
// before fake, and home goes last.
class TestProfileSession : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    std::unique_ptr<FakeDriver> fake;
    std::unique_ptr<DriverClient> driver;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void init()
    {
        // From the second test on, this destroys the previous fake while the old DriverClient
        // still exists. cleanup() has stopped that client by then.
        fake = std::make_unique<FakeDriver>();
        driver = std::make_unique<DriverClient>(DriverMode::installed, FakeDriver::binary(), QStringLiteral("b"), true);
    }

    void cleanup() { driver->stop(); }

    // One session from open() to a second close(), then a restart. The answers in profileLife are
    // used in call order per tool, so adding, dropping or reordering a session call shifts what
    // later steps receive, and also the indexes into calls further down.
    void ownProfileThroughItsLife()
    {
        fake->setScript(script(profileLife));
        const auto sleeps = std::make_shared<ManualSleeper>();
        // A name no other browser on this machine runs, so the wait for a free profile is short.
        const QString profile = QStringLiteral("Life%1").arg(QCoreApplication::applicationPid());
        // The tabs argument is null: on its own profile the session gets its window from the
        // driver's prepare step and doesn't open one through tabs.
        ProfileBrowserSession session(*driver, BrowserChoice::corvaneProfile(profile), nullptr, sleeps, SystemClock());
        QCOMPARE(session.label(), QStringLiteral("Corvane profile"));
        // The id is "cv-", digits from the clock, and a number from 100 to 999.
        QVERIFY(QRegularExpression(QStringLiteral("^cv-\\d+-[1-9]\\d\\d$")).match(session.sessionID()).hasMatch());

        // open() on an unstarted session does the whole start first: prepare the profile, find a
        // window, bind it, and then go to the URL. That makes the first eight recorded calls.
        QCOMPARE(
            failure(session.open(QUrl(QStringLiteral("https://example.com/t?q=\"x\"")))), QStringLiteral("(no error)"));
        // The driver sent the pid as the string "321"; it is read as a number.
        QCOMPARE(session.pid(), 321);
        // Of the three list entries, the window in layer 3 and the bare string "junk" are passed
        // over, which leaves window 5 in layer 0.
        QCOMPARE(session.windowID(), 5);
        QCOMPARE(sleeps->millis(), QList<qint64>{ 450 }); // one empty pass before the window showed

        const PageSnapshot page = test::await(session.snapshot());
        QCOMPARE(page.url, QStringLiteral("u"));
        QCOMPARE(page.title, QStringLiteral("Thread"));
        // The outline comes first, then the names in content_refs, one per line. The entry without
        // a name adds no empty line.
        QCOMPARE(page.text, QStringLiteral("Hello\nfirst\nsecond"));
        // Three refs were sent, but e2 has no role and is dropped.
        QCOMPARE(page.refs.size(), 2);
        // In the actions the number 3 becomes "3" and the empty object is skipped. The "richtext"
        // in editable sets the last flag.
        QCOMPARE(page.refs[0],
            (PageRef{ "e1", "textbox", QStringLiteral("Reply"), std::nullopt, { "type", "3" }, false, true }));
        // A disabled of 1 counts as true, while "RichText" doesn't count as "richtext": that match
        // is case-sensitive.
        QCOMPARE(page.refs[1], (PageRef{ "e3", "button", std::nullopt, std::nullopt, {}, true, false }));

        // The element has no name, so the message uses its role. The hint inside error is
        // preferred to the message "m".
        QCOMPARE(failure(session.click(page.refs[1])), QStringLiteral("Clicking button: covered by a dialog"));
        // browser_type answers with plain text and no status, which must count as success.
        test::await(session.type(page.refs[0], QStringLiteral("hi")));
        QCOMPARE(test::await(session.screenshot()), QByteArray::fromBase64("iVBORw0K"));
        test::await(session.close()); // a failing end_session is swallowed
        test::await(session.close());
        // Closed means not started: the next start prepares the profile again.
        QCOMPARE(failure(session.start()), QStringLiteral("No browser was started."));

        const auto calls = toolCalls(*fake);
        const QString id = session.sessionID();
        // The restart above has added calls of its own, so just the first 13 are compared. It
        // failed because the script holds a single prepared_pid, which the first start had used.
        QCOMPARE(toolNames(*fake).mid(0, 13),
            (QStringList{ "start_session", "browser_prepare", "list_windows", "list_windows", "get_browser_state",
                "browser_prepare", "get_browser_state", "browser_navigate", "get_browser_state", "browser_click",
                "browser_type", "get_browser_state", "end_session" }));
        QCOMPARE(calls[1].second,
            QJsonDocument::fromJson(
                QStringLiteral(
                    R"({"session":"%1","allow_launch":true,"profile":{"mode":"isolated_named","name":"%2"}})")
                    .arg(id, profile)
                    .toUtf8())
                .object());
        // The window list is asked for by pid alone, and the pid goes out as a number.
        QCOMPARE(calls[2].second, (QJsonObject{ { "pid", 321 } }));
        // Binding names the window by pid and window_id. Later page calls use the target_id and
        // tab_id that the bound state returned.
        QCOMPARE(calls[4].second, (QJsonObject{ { "pid", 321 }, { "window_id", 5 }, { "session", id } }));
        // The refusal names the call to make next, and its arguments are passed on, so keep
        // survives. The session "theirs" is replaced by this session's id, and foreground delivery
        // is added.
        QCOMPARE(calls[5].second, (QJsonObject{ { "keep", 1 }, { "session", id }, { "delivery_mode", "foreground" } }));
        // Shared arguments of the page calls. Tab b is used because it is marked active, though a
        // is listed first. The state that named it had "YES" for mutation_allowed, which counts as
        // permission, so the next_call beside it was not followed.
        const QJsonObject page0{ { "target_id", "T1" }, { "tab_id", "b" }, { "session", id } };
        QJsonObject navigate = page0;
        // The quotes in the URL must reach the driver percent-encoded.
        navigate.insert("url", "https://example.com/t?q=%22x%22");
        QCOMPARE(calls[7].second, navigate);
        QJsonObject typing = page0;
        typing.insert("ref", "e1");
        typing.insert("text", "hi");
        typing.insert("replace", true);
        QCOMPARE(calls[10].second, typing);
        // A screenshot is one more get_browser_state call on the same tab, with a flag that asks
        // for the image.
        QJsonObject shot = page0;
        shot.insert("snapshot_format", "semantic_v2");
        shot.insert("include_screenshot", true);
        QCOMPARE(calls[11].second, shot);
        QCOMPARE(calls[12].second, (QJsonObject{ { "session", id } }));
    }

    // Another process of ours on the own profile is waited for on the sleeper, for at most 15 s of
    // its time, and then the profile is prepared anyway. The session is named by the given clock.
    void busyProfileIsWaitedForOnTheSleeper()
    {
        const QString profile = QStringLiteral("Busy%1").arg(QCoreApplication::applicationPid());
        QProcess other;
        // exec -a sets the name shown first in the command line and replaces bash with sleep. The
        // process list then has an entry with the profile flag although no browser runs.
        other.start(QStringLiteral("bash"),
            { "-c",
                QStringLiteral("exec -a 'browser --user-data-dir=%1 --flag' sleep 30")
                    .arg(ProfileBrowserSession::profileFolder(profile)) });
        QVERIFY(other.waitForStarted());
        // The process may not be listed yet when waitForStarted() returns, so the probe is
        // repeated until it finds it.
        QTRY_VERIFY(test::await(ProfileBrowserSession::profileInUse(profile)));
        fake->setScript(script(profileLife));
        const auto sleeps = std::make_shared<ManualSleeper>();
        const ManualClock clock(QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC));
        ProfileBrowserSession session(*driver, BrowserChoice::corvaneProfile(profile), nullptr, sleeps, clock);
        QVERIFY(session.sessionID().startsWith(QStringLiteral("cv-1767225600-")));

        // The other process is still there throughout: sleep 30 counts real seconds, while the
        // sleeper's waits are just recorded. start() therefore has to give up waiting by itself.
        test::await(session.start());
        other.kill();
        other.waitForFinished();
        QCOMPARE(session.pid(), 321);
        // 50 waits of 300 ms make up the 15 s. The 450 after them is the pause that follows the
        // empty first window list, as in ownProfileThroughItsLife().
        QCOMPARE(sleeps->millis(), QList<qint64>(50, 300) << 450);
    }

    // Each row is a script that stops the start at a different point, with the exact text the user
    // gets. A choice of "profile" takes the own profile; the other word used, "existing", takes
    // the running browser Arc.
    void startFailures_data()
    {
        QTest::addColumn<QString>("choice");
        // The rows wrap this value in QByteArray because Qt Test stores a bare string literal as a
        // QString, which wouldn't fit the column.
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("tabsRefuse");
        // "x" is not a number, so there is no pid to go on with.
        QTest::newRow("no prepared pid") << "profile"
                                         << QByteArray(
                                                R"({"browser_prepare": [{"structured": {"prepared_pid": "x"}}]})")
                                         << "No browser was started." << false;
        // Here effect tells of the refusal, where the click in profileLife used status. With no
        // hint given, message supplies the reason.
        QTest::newRow("prepare refused")
            << "profile"
            << QByteArray(R"({"browser_prepare": [{"structured": {"effect": "refused", "message": "no room"}}]})")
            << "Opening the Corvane browser profile: no room" << false;
        // The target and a tab are known, but mutation_allowed is 0, so the window doesn't count
        // as bound.
        QTest::newRow("never bound exactly")
            << "profile"
            << QByteArray(
                   R"({"browser_prepare": [{"structured": {"prepared_pid": 4}}], "list_windows": [{"structured": {"windows": [{"layer": 0, "window_id": 1}]}}],
                 "get_browser_state": [{"structured": {"mutation_allowed": 0, "target_id": "T", "tabs": [{"tab_id": "a"}]}}]})")
            << "The browser window couldn't be bound exactly, so nothing was done." << false;
        // The script has no answer for list_windows, so no window turns up for pid 4.
        QTest::newRow("no window at all")
            << "profile" << QByteArray(R"({"browser_prepare": [{"structured": {"prepared_pid": 4}}]})")
            << "The browser window didn't appear." << false;
        // The browser is found by the app_name of its windows, and "Other" is not Arc.
        QTest::newRow("app not open")
            << "existing"
            << QByteArray(R"({"list_windows": [{"structured": {"windows": [{"app_name": "Other", "pid": 3}]}}]})")
            << "Arc isn't open. Open it, then try again." << false;
        // The last column makes FakeTabs refuse, and its text "not now" is placed inside the
        // error.
        QTest::newRow("window refused")
            << "existing"
            << QByteArray(
                   R"({"list_windows": [{"structured": {"windows": [{"app_name": "Arc", "pid": 3, "window_id": 1}]}}]})")
            << "Arc didn't let Corvane open a window: not now. Check that Arc lets Corvane control its windows, then "
               "try again."
            << true;
        // Window 1 was open before the new one was asked for, so seeing it again doesn't count as
        // the new window.
        QTest::newRow("new window never shows")
            << "existing"
            << QByteArray(
                   R"({"list_windows": [{"structured": {"windows": [{"app_name": "Arc", "pid": 3, "window_id": 1, "layer": 0}]}}]})")
            << "The new Arc window didn't appear." << false;
        // Window 2 is new, so the start gets as far as binding, and the driver's text "no access"
        // ends up in the error. Compare bindsNewWindowAfterRetries(), where two other error texts
        // lead to another try.
        QTest::newRow("bind error not retried")
            << "existing"
            << QByteArray(
                   R"({"list_windows": [{"structured": {"windows": [{"app_name": "Arc", "pid": 3, "window_id": 1, "layer": 0}]}},
                                               {"structured": {"windows": [{"window_id": 1, "layer": 0}, {"window_id": 2, "layer": 0}]}}],
                 "get_browser_state": [{"isError": true, "text": "no access"}]})")
            << "Connecting to the browser window: no access" << false;
    }

    void startFailures()
    {
        QFETCH(QString, choice);
        QFETCH(QByteArray, answers);
        QFETCH(QString, error);
        QFETCH(bool, tabsRefuse);
        fake->setScript(script(answers.constData()));
        auto tabs = std::make_shared<FakeTabs>();
        tabs->refuse = tabsRefuse;
        tabs->refuseWith = QStringLiteral("not now");
        const auto sleeps = std::make_shared<ManualSleeper>();
        ProfileBrowserSession session(*driver,
            choice == u"profile" ? BrowserChoice::corvaneProfile(QStringLiteral("P"))
                                 : BrowserChoice::existing(QStringLiteral("Arc")),
            tabs, sleeps, SystemClock());
        QCOMPARE(failure(session.start()), error);
        // A failed start leaves nothing to end.
        const int sent = toolCalls(*fake).size();
        test::await(session.close());
        QCOMPARE(toolCalls(*fake).size(), sent);
    }

    // The first list gives Arc's pid and the windows already open, here 1. After the new window is
    // asked for, the second list still has just 1, so the session waits; the third adds 8, which
    // is taken. Binding then fails twice with texts that allow another try. The third answer
    // succeeds even though its active tab has no tab_id.
    void bindsNewWindowAfterRetries()
    {
        fake->setScript(script(R"({
          "list_windows": [{"structured": {"windows": [{"app_name": "Arc", "pid": 3, "window_id": 1, "layer": 0}]}},
                           {"structured": {"windows": [{"window_id": 1, "layer": 0}]}},
                           {"structured": {"windows": [{"window_id": 1, "layer": 0}, {"window_id": 8, "layer": 0}]}}],
          "get_browser_state": [{"isError": true, "text": "wrong_target"}, {"isError": true, "text": "binding not ready"},
                                {"structured": {"mutation_allowed": true, "target_id": "T", "tabs": [{"tab_id": "first"}, {"active": true}]}}]
        })"));
        auto tabs = std::make_shared<FakeTabs>();
        const auto sleeps = std::make_shared<ManualSleeper>();
        ProfileBrowserSession session(
            *driver, BrowserChoice::existing(QStringLiteral("Arc")), tabs, sleeps, SystemClock());
        test::await(session.start());
        QCOMPARE(session.windowID(), 8);
        QCOMPARE(tabs->calls, QStringList{ "newWindow Arc" });
        // 250 after the list without a new window, then 500 after each of the two bind errors.
        QCOMPARE(sleeps->millis(), (QList<qint64>{ 250, 500, 500 }));
        QCOMPARE(toolCalls(*fake).last().second["tab_id"].toString(), QString()); // not a page call
    }

    // Neither building a session nor closing it unstarted may reach the driver, so the log is read
    // after both.
    void closeOnUnstartedSessionSendsNothing()
    {
        ProfileBrowserSession session(*driver, BrowserChoice::corvaneProfile(QStringLiteral("P")), nullptr,
            std::make_shared<TimerSleeper>(), SystemClock());
        test::await(session.close());
        QVERIFY(fake->log().isEmpty());
    }

    // The flag must hold exactly the given folder. A space, a quote or the end of the line may
    // follow it, but the 2 in Corvane2 makes it another profile, which a plain substring search
    // would miss.
    void profileCommandLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("names");
        QTest::newRow("followed by a flag")
            << "chrome --user-data-dir=/x/BrowserProfiles/Corvane --no-first-run" << true;
        QTest::newRow("at the end") << "chrome --user-data-dir=/x/BrowserProfiles/Corvane" << true;
        QTest::newRow("quoted") << "chrome \"--user-data-dir=/x/BrowserProfiles/Corvane\" --a" << true;
        QTest::newRow("another profile") << "chrome --user-data-dir=/x/BrowserProfiles/Corvane2" << false;
        QTest::newRow("the same name in another folder")
            << "chrome --user-data-dir=/y/BrowserProfiles/Corvane" << false;
        QTest::newRow("no data dir flag") << "editor /x/BrowserProfiles/Corvane" << false;
    }

    void profileCommandLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, names);
        QCOMPARE(ProfileBrowserSession::namesProfile(line, QStringLiteral("/x/BrowserProfiles/Corvane")), names);
    }

    void profilePidSkipsHelpers()
    {
        const QStringList lines{ " 10 chrome --type=renderer --user-data-dir=/x/BrowserProfiles/Corvane",
            "\t 42 chrome --user-data-dir=/x/BrowserProfiles/Corvane ", "43 other" };
        const QString folder = QStringLiteral("/x/BrowserProfiles/Corvane");
        QCOMPARE(ProfileBrowserSession::profilePidIn(lines, folder), std::optional<qint64>(42));
        // From index 2 on just "43 other" is left, which doesn't name the folder.
        QCOMPARE(ProfileBrowserSession::profilePidIn(lines.mid(2), folder), std::nullopt);
    }

    // Only this user's processes count: another account running a browser on a folder of the
    // same name is not our profile.
    void probesOnlyOwnProcesses()
    {
        // QSKIP returns from the test, so without root no process is started.
        if (::geteuid() != 0)
            QSKIP("needs root to run a process as another user");
        const QString name = QStringLiteral("Probe%1").arg(QCoreApplication::applicationPid());
        const QString fakeBrowser = QStringLiteral("exec -a 'browser --user-data-dir=%1 --flag' sleep 30")
                                        .arg(ProfileBrowserSession::profileFolder(name));
        QProcess other;
        // setpriv switches to user and group 65534 and then runs the same command as the process
        // started further down, so the two differ by their owner.
        other.start(QStringLiteral("setpriv"),
            { "--reuid=65534", "--regid=65534", "--clear-groups", "bash", "-c", fakeBrowser });
        QVERIFY(other.waitForStarted());
        // A fixed wait, because the next check expects to find nothing: it would pass at once, and
        // prove nothing, if the process weren't listed yet.
        QTest::qWait(300);
        QVERIFY(!test::await(ProfileBrowserSession::profileInUse(name)));
        QCOMPARE(test::await(ProfileBrowserSession::runningProfilePid(name)), std::nullopt);

        QProcess mine;
        mine.start(QStringLiteral("bash"), { "-c", fakeBrowser });
        QVERIFY(mine.waitForStarted());
        QTRY_VERIFY(test::await(ProfileBrowserSession::profileInUse(name)));
        // exec keeps the pid, so the id of the started bash is also that of the sleep it became.
        // The other user's process is still running here and must not be the one returned.
        QCOMPARE(test::await(ProfileBrowserSession::runningProfilePid(name)), std::optional<qint64>(mine.processId()));
        other.kill();
        mine.kill();
        other.waitForFinished();
        mine.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestProfileSession)
#include "tst_profilesession.moc"
