// The launch sequence and its loop, the local MCP server, proof pruning and the login item.
#include "Core/Clock.h"
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "MCP/LocalMCPServer.h"
#include "Model/ModelStores.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/Prefs.h"
#include "Model/ReviewState.h"
#include "Model/StartupController.h"
#include "ModelRig.h"
#include "Platform/TutorialPlayer.h"
#include "Platform/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// The feed the launch checks, on the fake service, so nothing leaves the machine.
void pointFeedAtFake(ModelRig& rig)
{
    // Each test that runs a launch calls this before the model is made, so the address is in the
    // settings by the time the launch reads them.
    rig.settings->setValue(
        QStringLiteral("CVUpdateFeed"), rig.web->base().toString() + QStringLiteral("mac/latest.json"));
    // The feed offers 1.4.0, the version the rig's program runs as unless a test changes it, so a
    // check against it finds no update.
    rig.web->script("GET", QStringLiteral("mac/latest.json"), FakeAnswer::json(R"({"version":"1.4.0"})"));
}

// Creates the file, or empties an existing one, and gives it the wanted modification time. The
// folder must already exist, since opening a file makes no folders. A failed QVERIFY leaves only
// this helper, and the calling test goes on.
void touch(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    // The time is set in a second opening, after the close has written out the buffered bytes; a
    // write that came later would move the modification time to the present. ReadWrite keeps the
    // content, where WriteOnly alone would empty the file.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

// Each test builds its own ModelRig, sets up settings, keys and fakes on it, and only then makes
// the model. Time passes when a test advances the rig's sleeper, so waits of minutes take none.
// The network still answers through the event loop, which is why many checks wait with QTRY.
class TestStartup : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Qt Test runs this once before the first test, so all tests share this one home; the member
    // keeps it alive until the test object goes.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void launchRunsInOrderThenLoops()
    {
        ModelRig rig;
        pointFeedAtFake(rig);
        rig.storeKey();
        AppModel& model = rig.make();
        // Port 0 conventionally asks the system for any free port, so the test can't collide with
        // a program that holds a fixed one.
        model.preferences().updatePrefs([](Prefs& prefs) { prefs.mcpPort = 0; });
        model.startupController().startUp();
        // A second start must add nothing: the call list, the prepared assistant and the request
        // counts below each show one launch only.
        model.startupController().startUp();
        // The launch's steps are over once the loop sleeps its first 300 s, so the checks below
        // can read the results without waiting.
        QTRY_VERIFY(rig.sleeper->waitingFor(300s));
        QCOMPARE(rig.posting->calls,
            (QStringList{ "stopLeftovers", "endLeftoverDriver", "recoverInterruptedRun", "runRealTestIfAsked" }));
        QVERIFY(model.stores().mcpServer());
        QCOMPARE(rig.assistant->prepared.size(), 1);
        // The assistant gets the same token the keychain keeps; a different one would leave it
        // with a token that a later start doesn't use.
        QCOMPARE(rig.assistant->prepared.first().second, rig.keychain->get(QStringLiteral("mcp-token")).value());
        QVERIFY(rig.keychain->get(QStringLiteral("mcp-token"))->startsWith(QStringLiteral("cvm_")));
        QVERIFY(model.review().lastRefresh());
        QVERIFY(model.posting().showPostingTerms());
        QVERIFY(model.navigation().tutorialAvailable());
        QVERIFY(model.navigation().showTutorialDock());
        QCOMPARE(rig.requests("GET", QStringLiteral("api/messages")).size(), 1);
        QCOMPARE(rig.requests("GET", QStringLiteral("mac/latest.json")).size(), 1);
        // The feed was asked, but its version equals the running one, so no update is offered.
        QCOMPARE(model.notices().updateAvailable(), std::optional<QString>());
        QVERIFY(rig.waitForEvent(QStringLiteral("app_installed")));
        // Only the first two names are compared, so events that follow them don't matter here.
        QCOMPARE(rig.eventNames().mid(0, 2), (QStringList{ "app_opened", "app_installed" }));
        QCOMPARE(rig.events().at(0).second[u"signed_in"], JSON(true));
        QCOMPARE(rig.events().at(1).second[u"version"], JSON(QStringLiteral("1.4.0")));
        // No version was stored before this launch, which made it count as an install. The launch
        // leaves its own version behind for the next one to compare with.
        QCOMPARE(
            rig.settings->string(QStringLiteral("cv.last-version")), std::optional<QString>(QStringLiteral("1.4.0")));

        // Every 300 s a refresh; the update check after every twelfth pass.
        for (int pass = 1; pass <= 12; ++pass) {
            // The launch has already made requests of its own, so each pass is measured against
            // the count just before it.
            const qsizetype refreshes = rig.requests("GET", QStringLiteral("api/me")).size();
            rig.sleeper->advance(300s);
            QTRY_COMPARE(rig.requests("GET", QStringLiteral("api/me")).size(), refreshes + 1);
            // The loop must be asleep again before the next advance, or there would be no sleep to
            // end. It also means the pass is finished, including any update check, so the count
            // below is final.
            QTRY_VERIFY(rig.sleeper->waitingFor(300s));
            // The launch made the first request. Twelve passes of 300 s are 3600 s, so the second
            // comes after an hour, and passes 1 to 11 must still see one.
            QCOMPARE(rig.requests("GET", QStringLiteral("mac/latest.json")).size(), pass == 12 ? 2 : 1);
        }
    }

    void relaunchesTellWhatChanged()
    {
        ModelRig rig;
        pointFeedAtFake(rig);
        // The stored version equals the running one, so this launch is neither an install nor an
        // update.
        rig.settings->setValue(QStringLiteral("cv.last-version"), QStringLiteral("1.4.0"));
        rig.make().startupController().startUp();
        QTRY_VERIFY(rig.sleeper->waitingFor(300s));
        QVERIFY(rig.waitForEvent(QStringLiteral("app_opened")));
        // Signed out: no terms prompt, and no founder messages are asked for.
        QCOMPARE(rig.events().first().second[u"signed_in"], JSON(false));
        QVERIFY(!rig->posting().showPostingTerms());
        QVERIFY(rig.requests("GET", QStringLiteral("api/messages")).isEmpty());

        // Changed before the relaunch, so the new model starts as 1.5.0 and finds the 1.4.0 still
        // in the settings.
        rig.services.version = QStringLiteral("1.5.0");
        rig.relaunch().startupController().startUp();
        QTRY_VERIFY(rig.sleeper->waitingFor(300s));
        QVERIFY(rig.waitForEvent(QStringLiteral("app_updated")));
        // Found by name, so the check doesn't depend on how many events came earlier. The wait
        // above guarantees that the index is not -1.
        const JSON updated = rig.events().at(rig.eventNames().indexOf(QStringLiteral("app_updated"))).second;
        QCOMPARE(updated[u"from"], JSON(QStringLiteral("1.4.0")));
        QCOMPARE(updated[u"to"], JSON(QStringLiteral("1.5.0")));
        QVERIFY(!rig.eventNames().contains(QStringLiteral("app_installed")));
    }

    void afterAnUpdateTheLaunchWaits()
    {
        ModelRig rig;
        pointFeedAtFake(rig);
        rig.settings->setValue(QStringLiteral("CVAfterUpdate"), true);
        rig.make().startupController().startUp();
        // Checked without a retry: the 2500 ms sleep must have begun by the time startUp returns,
        // before any posting step has run.
        QVERIFY(rig.sleeper->waitingFor(2500ms));
        QVERIFY(rig.posting->calls.isEmpty());
        rig.sleeper->advance(2500ms);
        // Read straight after the advance, so the first step has to run within it. Were the list
        // still empty, first() would have nothing to return.
        QCOMPARE(rig.posting->calls.first(), QStringLiteral("stopLeftovers"));
        QTRY_VERIFY(rig.sleeper->waitingFor(300s));
    }

    void testModeAndAClosedDockStayQuiet()
    {
        ModelRig rig;
        pointFeedAtFake(rig);
        // A key is stored, unlike in the signed-out launch above, so a missing key doesn't account
        // for the absent terms prompt.
        rig.storeKey(QStringLiteral("key-s"), QStringLiteral("staging"));
        rig.settings->setValue(QStringLiteral("CVTestMode"), true);
        rig.settings->setValue(QStringLiteral("CVTutorialDockClosed"), true);
        rig.make().startupController().startUp();
        QTRY_VERIFY(rig.sleeper->waitingFor(300s));
        QVERIFY(!rig->posting().showPostingTerms());
        // Closing the dock hides only the dock; the tutorial itself stays available.
        QVERIFY(rig->navigation().tutorialAvailable());
        QVERIFY(!rig->navigation().showTutorialDock());
    }

    // A quit while the launch still waits for the content host: the quit ends the request, and the
    // launch step that waited for it goes on with no answer. Qt's abort goes on using the reply
    // once its finished signal has returned, so the reply outlives the abort and goes later.
    void aQuitWhileTheLaunchWaits()
    {
        ModelRig rig;
        pointFeedAtFake(rig);
        // A real player on the rig's network replaces the rig's own, so the launch sends a request
        // that the quit can end.
        rig.services.tutorial = std::make_shared<TutorialPlayer>(
            rig.network, rig.settings, rig.web->base(), nullptr, TutorialPlayer::Lessons::fetchLater);
        const QUrl video = Tutorial::videoURL(rig.web->base());
        // The fake service's paths have no leading slash, so mid(1) drops it from the URL's path.
        // The held request stays unanswered, which keeps the launch waiting.
        rig.web->hold("HEAD", video.path().mid(1));
        rig.make().startupController().startUp();
        QTRY_COMPARE(rig.web->heldCount(), 1);
        // A QPointer turns null when its object is destroyed, which lets the test tell a cancelled
        // reply that still exists from a deleted one.
        QPointer<QNetworkReply> probe;
        // The network manager is the parent of its replies, so the pending one can be found among
        // its children by its address.
        for (QNetworkReply* reply : rig.network->findChildren<QNetworkReply*>())
            if (reply->url() == video)
                probe = reply;
        QVERIFY(probe && !probe->isFinished());
        rig.quit();
        // Checked right after the quit, without running the event loop: the reply is already
        // cancelled but must still exist. The retry below lets the loop run, and the reply is then
        // deleted.
        QVERIFY(probe && probe->error() == QNetworkReply::OperationCanceledError);
        QTRY_VERIFY(!probe);
    }

    void qaChecksWriteTheirResult()
    {
        ModelRig rig;
        pointFeedAtFake(rig);
        const QString driverResult = rig.dir.filePath(QStringLiteral("driver-check.txt"));
        const QString windowResult = rig.dir.filePath(QStringLiteral("window-check.txt"));
        // The setting's value is the path the check writes its result to.
        rig.settings->setValue(QStringLiteral("CVClaudeDriverCheck"), driverResult);
        rig.settings->setValue(QStringLiteral("CVWindowCheck"), windowResult);
        rig.settings->setValue(
            QStringLiteral("CVWindowCheckURL"), QStringLiteral("https://www.reddit.com/r/x/comments/1/"));
        rig.make().startupController().startUp();
        QTRY_VERIFY(rig.sleeper->waitingFor(300s));
        QFile driver(driverResult);
        QVERIFY(driver.open(QIODevice::ReadOnly));
        // No driver starts in the rig, so both checks record that failure. What is tested is that
        // the result gets written and that the launch still reaches its loop.
        QCOMPARE(driver.readAll(), QByteArray("FAIL driver didn't start"));
        QFile window(windowResult);
        QVERIFY(window.open(QIODevice::ReadOnly));
        QCOMPARE(window.readAll(), QByteArray("FAIL driver didn't start"));
        QVERIFY(QFileInfo(rig->stores().supportDir() + QStringLiteral("/Claude/poster")).isDir());
    }

    void mcpServer()
    {
        ModelRig rig;
        QTcpServer taken;
        // Holds a port the system picked, so the server's attempt to open the same one has to
        // fail.
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        AppModel& model = rig.make();
        model.preferences().updatePrefs([](Prefs& prefs) { prefs.mcpEnabled = false; });
        model.startupController().startMCP();
        QVERIFY(!model.stores().mcpServer());
        // While the server is turned off, starting it must not even create a token.
        QVERIFY(!rig.keychain->get(QStringLiteral("mcp-token")));

        model.preferences().updatePrefs([&taken](Prefs& prefs) {
            prefs.mcpEnabled = true;
            prefs.mcpPort = taken.serverPort();
        });
        model.startupController().startMCP();
        QVERIFY(!model.stores().mcpServer());
        // Only the beginning is compared, because the reason after the colon is not fixed by this
        // test.
        QVERIFY(model.notices().mcpError()->startsWith(
            QStringLiteral("Couldn't open port ") + QString::number(taken.serverPort()) + QStringLiteral(": ")));
        // The token exists although the port couldn't be opened; it is kept to compare with the
        // one the retry uses.
        const QString token = rig.keychain->get(QStringLiteral("mcp-token")).value();

        // Turning it off and on again retries with the same token.
        taken.close();
        model.startupController().startMCP();
        QVERIFY(model.stores().mcpServer());
        // A successful start clears the error the failed one left.
        QCOMPARE(model.notices().mcpError(), std::optional<QString>());
        QCOMPARE(rig.assistant->prepared.last().second, token);
        QCOMPARE(model.stores().mcpServer()->serverVersion, QStringLiteral("1.4.0"));

        // The callback is called directly, so no client has to connect.
        model.stores().mcpServer()->onCall(QStringLiteral("list_ready"));
        rig.sleeper->advance(1s);
        model.stores().mcpServer()->onCall(QStringLiteral("status"));
        QCOMPARE(model.notices().lastClaudeCall(),
            (std::optional<ClaudeCall>(ClaudeCall{ QStringLiteral("status"), rig.clock->now() })));
        QVERIFY(rig.waitForEvent(QStringLiteral("claude_connected")));
        // Two calls came in but the connection is reported once, while the last call shown is the
        // newer one.
        QCOMPARE(rig.eventNames().count(QStringLiteral("claude_connected")), 1);
    }

    void proofsKeepTheNewest300OfTheLast60Days()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        const QString proofs = model.stores().supportDir() + QStringLiteral("/Proof");
        QDir().mkpath(proofs);
        const QDateTime now = rig.clock->now();
        // The files are a minute apart, p0 the newest and p300 the oldest at 300 minutes. All are
        // far younger than 60 days, so only the count limit can remove one, and it must be p300.
        for (int i = 0; i < 301; ++i)
            touch(proofs + QStringLiteral("/p%1.png").arg(i), now.addSecs(-i * 60));
        model.startupController().pruneProofs();
        QCOMPARE(QDir(proofs).entryList(QDir::Files).size(), 300);
        QVERIFY(!QFile::exists(proofs + QStringLiteral("/p300.png")));

        // Too old goes whatever the count; a folder counts as an entry like any file.
        touch(proofs + QStringLiteral("/p0.png"), now.addDays(-61));
        QDir().mkpath(proofs + QStringLiteral("/run"));
        touch(proofs + QStringLiteral("/run/inside.png"), now);
        // There are now 301 entries: p0 to p299 and the folder. p0 goes for its age, which leaves
        // 299 files and the folder, exactly 300, so nothing else is removed.
        model.startupController().pruneProofs();
        QVERIFY(!QFile::exists(proofs + QStringLiteral("/p0.png")));
        QCOMPARE(QDir(proofs).entryList(QDir::Files).size(), 299);
        // This makes 301 entries again, so the oldest, p299, has to go. Left are newest.png, the
        // folder and p1 to p298, together 300. Were the folder not counted, p299 would stay.
        touch(proofs + QStringLiteral("/newest.png"), now.addSecs(30));
        model.startupController().pruneProofs();
        QVERIFY(!QFile::exists(proofs + QStringLiteral("/p299.png")));
        QVERIFY(QFileInfo(proofs + QStringLiteral("/run")).isDir());
        QCOMPARE(QDir(proofs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 300);
    }

    void loginItem_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("enabledBefore");
        QTest::addColumn<bool>("refuse");
        // The changes asked of the login item, in order. A refused one is listed too, so an empty
        // list means that nothing was tried.
        QTest::addColumn<QList<bool>>("changes");
        QTest::addColumn<bool>("toast");
        QTest::newRow("turned on") << true << false << true << false << false << QList<bool>{ true } << false;
        // The login item already has the wanted state, so it is left alone.
        QTest::newRow("already on") << true << false << true << true << false << QList<bool>{} << false;
        QTest::newRow("turned off") << true << false << false << true << false << QList<bool>{ false } << false;
        QTest::newRow("refused while on") << true << false << true << false << true << QList<bool>{ true } << true;
        // The change is tried and refused as in the row above, but failing to turn it off shows no
        // toast.
        QTest::newRow("refused while off is silent")
            << true << false << false << true << true << QList<bool>{ false } << false;
        QTest::newRow("not an installed copy") << false << false << true << false << false << QList<bool>{} << false;
        QTest::newRow("separate profile") << true << true << true << false << false << QList<bool>{} << false;
    }

    void loginItem()
    {
        QFETCH(bool, installed);
        QFETCH(bool, profile);
        QFETCH(bool, wanted);
        QFETCH(bool, enabledBefore);
        QFETCH(bool, refuse);
        QFETCH(QList<bool>, changes);
        QFETCH(bool, toast);
        ModelRig rig;
        if (profile)
            rig.services.profile = QStringLiteral("work");
        // The fake is set up before the model is made, so that anything reading it sees this row's
        // state.
        rig.loginItem->installedCopy = installed;
        rig.loginItem->enabled = enabledBefore;
        rig.loginItem->refuse = refuse;
        AppModel& model = rig.make();
        model.preferences().updatePrefs([wanted](Prefs& prefs) { prefs.openAtLogin = wanted; });
        model.startupController().applyOpenAtLogin();
        QCOMPARE(rig.loginItem->changes, changes);
        QCOMPARE(model.notices().toast().has_value(), toast);
        // A toast here can only be the refusal, so it must be marked as an error exactly when
        // there is one.
        QCOMPARE(model.notices().toastIsError(), toast);
    }

    void xdgAutostartEntry()
    {
        // An installed copy: the program in PREFIX/bin with the desktop entry installing put beside
        // it, in any prefix, also one whose name needs quoting in the entry.
        QTemporaryDir root;
        // The name holds both a space and quotes, so the entry's quoting and its escaping are
        // tested together.
        const QString prefix = root.filePath(QStringLiteral("Corvane \"beta\""));
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin")));
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/share/applications")));
        const QString program = prefix + QStringLiteral("/bin/corvane");
        // Being in a bin folder is not enough while the desktop entry is missing.
        QVERIFY(!XdgAutostart::isInstalledPath(program));
        QFile installedEntry(prefix + QStringLiteral("/share/applications/corvane.desktop"));
        // The file stays empty: that it exists is enough, whatever it contains.
        QVERIFY(installedEntry.open(QIODevice::WriteOnly));
        installedEntry.close();
        QVERIFY(XdgAutostart::isInstalledPath(program));
        // A build folder, or a program outside bin, is not installed even beside such a folder.
        QVERIFY(!XdgAutostart::isInstalledPath(prefix + QStringLiteral("/build/corvane")));
        QVERIFY(!XdgAutostart::isInstalledPath(QStringLiteral("/corvane")));

        XdgAutostart entry(program);
        QVERIFY(entry.applies());
        QVERIFY(!entry.isEnabled());
        entry.setEnabled(true);
        QVERIFY(entry.isEnabled());
        QFile file(XdgAutostart::entryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Quoted, the quotes in the path escaped for the quoting and again for the string.
        QVERIFY(file.readAll().contains("Exec=\"" + program.toUtf8().replace("\"", "\\\\\"") + "\"\n"));
        entry.setEnabled(false);
        QVERIFY(!entry.isEnabled());
        QVERIFY(!XdgAutostart(prefix + QStringLiteral("/build/corvane")).applies());
    }
};

// Runs the tests with a core application and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
