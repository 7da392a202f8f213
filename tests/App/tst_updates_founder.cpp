// The update check and install, founder messages and the tutorial dock.
#include "API/APIError.h"
#include "Core/Settings.h"
#include "Model/AccountState.h"
#include "Model/FounderController.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/StartupController.h"
#include "ModelRig.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QTest>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Builds a message with an id and a body and leaves the other fields out, so m1 says "Hello from
// m1".
QJsonObject message(const QString& id)
{
    return QJsonObject{ { QStringLiteral("id"), id }, { QStringLiteral("body"), QStringLiteral("Hello from ") + id } };
}

// An installer that records its arguments beside itself, talks on both outputs and exits with
// the given code.
QByteArray installer(const QString& marker, int exitCode)
{
    // $* joins the arguments with spaces and printf adds no newline, so a lone --no-open leaves
    // exactly that text in the marker. The marker's path sits between single quotes in the script
    // and so must not contain one.
    return ("echo \"installing $*\"\necho warning >&2\nprintf '%s' \"$*\" > '" + marker.toUtf8() + "'\nexit "
        + QByteArray::number(exitCode) + "\n");
}

// A file that cannot be opened reads as an empty string, so a missing marker or log shows up as a
// failed comparison with the expected text.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Drives FounderController through a model from ModelRig: it checks a feed for a newer version,
// downloads and runs an installer, and fetches, shows and answers founder messages. Start-up and
// the tutorial dock are covered as well. Work that outlives a call is waited for with QTRY macros,
// and timed steps move only when the rig's sleeper is advanced. The install tests bring their own
// TLS site, because the rig's own fake speaks plain http.
class TestUpdatesFounder : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase()
    {
        home = std::make_unique<TestHome>();
        // The installer comes over https only; the fake's test certificate is trusted here.
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        // The certificate is added to a copy of the default, which keeps the authorities already
        // there. The new default holds for later connections in the whole process, so it is set
        // before the first test opens one.
        trusting.addCaCertificates(FakeWebService::certificatePath());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }

    // Each row gives the feed's body and the notice before and after. Versions are compared part
    // by part, so 1.10 is newer than 1.4 although it sorts lower as text. A version that can be
    // read but is not newer clears an old notice, while a feed that cannot be read leaves it as it
    // was.
    void updateCheck_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<std::optional<QString>>("before");
        QTest::addColumn<std::optional<QString>>("after");
        const std::optional<QString> none;
        const std::optional<QString> old(QStringLiteral("1.9"));
        QTest::newRow("newer") << QByteArray(R"({"version":"1.10"})") << none
                               << std::optional<QString>(QStringLiteral("1.10"));
        QTest::newRow("same") << QByteArray(R"({"version":"1.4"})") << old << none;
        QTest::newRow("older") << QByteArray(R"({"version":"1.3.9"})") << old << none;
        QTest::newRow("not JSON") << QByteArray("<html>") << old << old;
        QTest::newRow("no version") << QByteArray(R"({"latest":"2.0"})") << old << old;
        // A bare number is not converted to text, so this feed counts as having no version.
        QTest::newRow("version not text") << QByteArray(R"({"version":2})") << old << old;
    }

    void updateCheck()
    {
        QFETCH(QByteArray, feed);
        QFETCH(std::optional<QString>, before);
        QFETCH(std::optional<QString>, after);
        ModelRig rig;
        rig.settings->setValue(
            QStringLiteral("CVUpdateFeed"), rig.web->base().toString() + QStringLiteral("feed.json"));
        // The status is not looked at, only the body.
        rig.web->script("GET", QStringLiteral("feed.json"), FakeAnswer::json(feed, 404));
        AppModel& model = rig.make();
        // Starting from a notice is what tells "cleared" from "left alone" in the rows that begin
        // with 1.9.
        model.notices().setUpdateAvailable(before);
        await(model.founderController().checkForUpdate());
        QCOMPARE(model.notices().updateAvailable(), after);
    }

    // An update found earlier must survive a check that gets no answer, or the offer would vanish
    // whenever the network does.
    void unreachableFeedChangesNothing()
    {
        ModelRig rig;
        rig.settings->setValue(
            QStringLiteral("CVUpdateFeed"), rig.web->base().toString() + QStringLiteral("feed.json"));
        AppModel& model = rig.make();
        model.notices().setUpdateAvailable(QStringLiteral("2.0"));
        // Destroying the fake closes its port, so the request fails outright instead of getting an
        // error page. Its address had to be stored before this, while base() could still be asked.
        rig.web.reset();
        await(model.founderController().checkForUpdate());
        QCOMPARE(model.notices().updateAvailable(), std::optional<QString>(QStringLiteral("2.0")));
    }

    // Follows an install from end to end: the script is fetched from the update site, saved in the
    // temp folder, run with its output sent to the log, and then the application is started again
    // and this copy quits.
    void aSuccessfulInstallReopensTheApplication()
    {
        ModelRig rig;
        FakeWebService site(FakeWebService::Transport::tls);
        const QString marker = rig.dir.filePath(QStringLiteral("installer-ran"));
        site.script("GET", QStringLiteral("install.sh"), FakeAnswer::text(installer(marker, 0), 200));
        // The TLS site replaces the rig's plain-http one before the model is made.
        rig.services.updateSite = site.base();
        AppModel& model = rig.make();
        model.notices().setUpdateAvailable(QStringLiteral("1.10"));
        model.founderController().installUpdate();
        // The flag is up before installUpdate() returns, and the second call below relies on it: a
        // repeated click must not start a second download, which the single request further down
        // confirms.
        QVERIFY(model.notices().updating());
        model.founderController().installUpdate();
        // Download and script need the event loop, so the test waits for the quit. What follows is
        // compared without another wait.
        QTRY_COMPARE(rig.desktop->quits, 1);
        QCOMPARE(site.requestsTo(QStringLiteral("install.sh")).size(), 1);
        QCOMPARE(site.requestsTo(QStringLiteral("install.sh")).first().query, QStringLiteral("via=update"));
        // The marker holds all of the script's arguments. Reopening is left to the application, as
        // the next check shows.
        QCOMPARE(readAll(marker), QStringLiteral("--no-open"));
        // The same executable is started once, with a setting on its command line that marks the
        // launch as following an update.
        QCOMPARE(rig.desktop->started,
            (QList<QPair<QString, QStringList>>{
                qMakePair(rig.services.executable, QStringList{ "-CVAfterUpdate", "YES" }) }));
        QCOMPARE(model.notices().toast(),
            std::optional<QString>(QStringLiteral("Updating to 1.10… Corvane reopens in a moment.")));
        // On success the flag stays up, since this copy is on its way out. The failing installs
        // below see it drop.
        QVERIFY(model.notices().updating());
        // Standard output and standard error go to the same log, in the order they were written.
        QCOMPARE(readAll(model.founderController().updateLogPath()), QStringLiteral("installing --no-open\nwarning\n"));
        // The downloaded script was a private file and is gone.
        QCOMPARE(
            QDir(rig.services.tempDir).entryList(QStringList{ QStringLiteral("corvane-install-*") }), QStringList());
    }

    // An installer that fails leaves this copy running and says so; nothing is reopened.
    void aFailedInstallIsReportedAndNothingReopens()
    {
        ModelRig rig;
        FakeWebService site(FakeWebService::Transport::tls);
        const QString marker = rig.dir.filePath(QStringLiteral("installer-ran"));
        site.script("GET", QStringLiteral("install.sh"), FakeAnswer::text(installer(marker, 3), 200));
        rig.services.updateSite = site.base();
        AppModel& model = rig.make();
        // No update notice is set in this test: installing does not depend on one.
        model.founderController().installUpdate();
        // With no quit to wait for, the flag going down marks the end of a failed install.
        QTRY_VERIFY(!model.notices().updating());
        // The marker proves that the script did run, so the failure comes from its exit code 3 and
        // not from the download.
        QVERIFY(QFile::exists(marker));
        QCOMPARE(model.notices().toast(),
            std::optional<QString>(
                QStringLiteral("The update didn't finish. Nothing changed. Try again in a minute.")));
        QVERIFY(model.notices().toastIsError());
        QVERIFY(rig.desktop->started.isEmpty());
        QCOMPARE(rig.desktop->quits, 0);
    }

    // The body of an error page must never reach a shell. The 404 ends the install with the same
    // message as a failed installer, and the missing log shows that no script output was captured.
    void aFailedDownloadRunsNothing()
    {
        ModelRig rig;
        FakeWebService site(FakeWebService::Transport::tls);
        site.script("GET", QStringLiteral("install.sh"), FakeAnswer::text("not here", 404));
        rig.services.updateSite = site.base();
        AppModel& model = rig.make();
        model.founderController().installUpdate();
        QTRY_VERIFY(!model.notices().updating());
        QCOMPARE(model.notices().toast(),
            std::optional<QString>(
                QStringLiteral("The update didn't finish. Nothing changed. Try again in a minute.")));
        QVERIFY(!QFile::exists(model.founderController().updateLogPath()));
        QCOMPARE(rig.desktop->quits, 0);
    }

    void onlyHttpsIsFetched()
    {
        ModelRig rig; // its update site is the plain-http fake
        AppModel& model = rig.make();
        // Clearing here means that the list checked below can hold only requests made by the
        // install.
        rig.web->clearRequests();
        model.founderController().installUpdate();
        QTRY_VERIFY(!model.notices().updating());
        // The wording differs from that of a failed download, because the address is turned down
        // before anything is requested.
        QCOMPARE(
            model.notices().toast(), std::optional<QString>(QStringLiteral("Couldn't start the update. Try again.")));
        QVERIFY(rig.web->requestsTo(QStringLiteral("install.sh")).isEmpty());
    }

    // Without $TMPDIR the log goes where only this user can reach, never to the shared /tmp.
    void theLogFindsAPrivateFolderWithoutTMPDIR()
    {
        // TMPDIR belongs to the process and not to the rig, so its value is kept here for the
        // tests that follow.
        const QByteArray saved = qgetenv("TMPDIR");
        qunsetenv("TMPDIR");
        ModelRig rig;
        // The folder is asked for again while TMPDIR is unset, and set before make(), so that the
        // log path is built from this answer.
        rig.services.tempDir = AppModel::privateTempDir();
        const QString path = rig.make().founderController().updateLogPath();
        // Written back before the first check, because a failing QCOMPARE returns from the
        // function at once and would skip it.
        qputenv("TMPDIR", saved);
        const QFileInfo folder(QFileInfo(path).absolutePath());
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("corvane-update.log"));
        QVERIFY2(folder.absoluteFilePath() != QStringLiteral("/tmp"), qPrintable(path));
        QVERIFY(folder.isDir());
        QCOMPARE(folder.ownerId(), ::getuid());
        // Masking with the six group and other bits must leave nothing: a folder with mode 0700
        // passes, while 0755 fails on read and execute.
        QCOMPARE(folder.permissions()
                & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                    | QFile::ExeOther),
            QFile::Permissions());
    }

    // ---- founder messages ----

    void messagesAreFetchedAtMostOnceAMinute()
    {
        ModelRig rig;
        rig.account->messages = { message(QStringLiteral("m1")) };
        AppModel& model = rig.make();
        // The argument forces a check past the one-minute gap, but not past a missing API key:
        // nothing is requested.
        await(model.founderController().checkFounderMessages(true));
        QVERIFY(rig.requests("GET", QStringLiteral("api/messages")).isEmpty());

        // The other tests store the key before make() and need no more. Here the model already
        // exists, so it is given the key directly as well.
        rig.storeKey();
        model.account().setApiKey(QStringLiteral("key-1"));
        await(model.founderController().checkFounderMessages(false));
        QCOMPARE(rig.requests("GET", QStringLiteral("api/messages")).size(), 1);
        // The gap has to be longer than a minute: at exactly 60 seconds an unforced check is still
        // skipped.
        rig.sleeper->advance(60s);
        await(model.founderController().checkFounderMessages(false));
        QCOMPARE(rig.requests("GET", QStringLiteral("api/messages")).size(), 1);
        // A forced check goes through at that same moment, and 61 seconds after it an unforced one
        // is due again.
        await(model.founderController().checkFounderMessages(true));
        QCOMPARE(rig.requests("GET", QStringLiteral("api/messages")).size(), 2);
        rig.sleeper->advance(61s);
        await(model.founderController().checkFounderMessages(false));
        QCOMPARE(rig.requests("GET", QStringLiteral("api/messages")).size(), 3);
    }

    // Messages queue up and are shown singly. Showing one reports it to the server as seen;
    // closing it reports it as dismissed, takes it off the list and brings up the next after a
    // pause.
    void messagesOneAtATime()
    {
        ModelRig rig;
        rig.account->messages
            = { message(QStringLiteral("m1")), message(QStringLiteral("m2")), message(QStringLiteral("m3")) };
        rig.storeKey();
        AppModel& model = rig.make();
        // While the posting terms are up a fetched message is held back, so the two never compete
        // for the screen.
        model.posting().setShowPostingTerms(true);
        await(model.founderController().checkFounderMessages(true));
        QCOMPARE(model.notices().founderMessage(), std::optional<FounderMessage>());

        model.posting().setShowPostingTerms(false);
        model.founderController().showNextFounderMessage();
        QCOMPARE(model.notices().founderMessage()->id, QStringLiteral("m1"));
        // The server is told in the background, so this waits, although the message itself is on
        // screen at once.
        QTRY_COMPARE(rig.account->seen, QStringList{ "m1" });

        model.founderController().closeFounderMessage();
        QCOMPARE(model.notices().founderMessage(), std::optional<FounderMessage>());
        // Closing takes m1 off the local list straight away, three down to two, without waiting
        // for the server.
        QCOMPARE(model.notices().founderMessages().size(), 2);
        QTRY_COMPARE(rig.account->dismissed, QStringList{ "m1" });
        // The pause before the next message is one second: at 900 ms the screen is still empty,
        // and the last 100 ms bring m2.
        rig.sleeper->advance(900ms);
        QCOMPARE(model.notices().founderMessage(), std::optional<FounderMessage>());
        rig.sleeper->advance(100ms);
        QCOMPARE(model.notices().founderMessage()->id, QStringLiteral("m2"));

        // Dismissed another way: the next one, and m2 stays listed but is not shown again.
        model.notices().setFounderMessage(std::nullopt);
        model.founderController().showNextFounderMessage();
        QCOMPARE(model.notices().founderMessage()->id, QStringLiteral("m3"));
        model.notices().setFounderMessage(std::nullopt);
        // All three messages have now been shown, so even a forced fetch puts none of them back on
        // screen. The three shown events below match one showing each.
        await(model.founderController().checkFounderMessages(true));
        QCOMPARE(model.notices().founderMessage(), std::optional<FounderMessage>());
        QVERIFY(rig.waitForEvent(QStringLiteral("founder_message_shown"), 3));
    }

    // Replies go to the message on screen. With none there, the first call ends quietly and its
    // text is not among the two replies counted below.
    void replies()
    {
        ModelRig rig;
        rig.account->messages = { message(QStringLiteral("m1")) };
        rig.storeKey();
        AppModel& model = rig.make();
        await(model.founderController().replyFounderMessage(QStringLiteral("ignored")));
        await(model.founderController().checkFounderMessages(true));
        await(model.founderController().replyFounderMessage(QStringLiteral("Thanks!")));
        // The same text sent twice makes two replies: repeats are not filtered, and the message
        // stays on screen after an answer.
        await(model.founderController().replyFounderMessage(QStringLiteral("Thanks!")));
        QCOMPARE(rig.account->replies.size(), 2);
        QCOMPARE(rig.account->replies.first(), qMakePair(QStringLiteral("m1"), QStringLiteral("Thanks!")));
        QCOMPARE(model.notices().founderMessage()->id, QStringLiteral("m1"));
        QVERIFY(rig.waitForEvent(QStringLiteral("founder_message_replied"), 2));

        // The asterisk takes the place of the message id, so the scripted failure covers a reply
        // to m1.
        rig.web->script("POST", QStringLiteral("api/messages/*/reply"), FakeAnswer::json(R"({"error":"down"})", 503));
        bool threw = false;
        // A failed reply must reach the caller as an APIError, so the caller can tell that it was
        // not sent. The flag proves the throw, and an exception of another type would escape this
        // catch and fail the test.
        try {
            await(model.founderController().replyFounderMessage(QStringLiteral("Again")));
        } catch (const APIError&) {
            threw = true;
        }
        QVERIFY(threw);
    }

    // With the preview setting on, start-up shows a built-in message, with no key and no request
    // for messages.
    void previewShowsWithoutSignIn()
    {
        ModelRig rig;
        rig.settings->setValue(QStringLiteral("CVPreviewFounderMessage"), true);
        // Points a check made during start-up at the fake, so the test stays on this machine.
        rig.settings->setValue(
            QStringLiteral("CVUpdateFeed"), rig.web->base().toString() + QStringLiteral("feed.json"));
        AppModel& model = rig.make();
        model.startupController().startUp();
        // startUp() gives nothing to await, so a wait of 300 seconds registered with the sleeper
        // serves as the sign that start-up has got far enough.
        QTRY_VERIFY(rig.sleeper->waitingFor(300s));
        // value() throws on an empty optional, so a missing message stops the test here instead of
        // being read.
        const FounderMessage shown = model.notices().founderMessage().value();
        QCOMPARE(shown.id, QStringLiteral("um_preview"));
        QCOMPARE(shown.link_label, std::optional<QString>(QStringLiteral("Watch the setup video")));
        // Times are in milliseconds since the epoch; 300'000 of them put the message five minutes
        // before the rig's clock.
        QCOMPARE(shown.created_at, std::optional<double>(double(rig.clock->now().toMSecsSinceEpoch() - 300'000)));
        QVERIFY(rig.requests("GET", QStringLiteral("api/messages")).isEmpty());
    }

    // The dock's fold and the end of the video's card outlive the launch, and a write of their
    // setting made elsewhere shows at once.
    void theDockFoldAndTheCardAreKept()
    {
        ModelRig rig;
        AppModel& first = rig.make();
        QVERIFY(!first.navigation().tutorialDockCollapsed());
        QVERIFY(!first.navigation().tutorialCardDone());
        first.navigation().setTutorialDockCollapsed(true);
        first.navigation().setTutorialCardDone(true);
        // Each setter writes its own key straight away, so nothing has to be saved at exit for the
        // next launch to find it.
        QCOMPARE(rig.settings->boolean(QStringLiteral("CVTutorialDockCollapsed")), std::optional<bool>(true));
        QCOMPARE(rig.settings->boolean(QStringLiteral("CVTutorialCardDone")), std::optional<bool>(true));

        AppModel& second = rig.relaunch();
        QVERIFY(second.navigation().tutorialDockCollapsed());
        QVERIFY(second.navigation().tutorialCardDone());
        // Nothing is reloaded between this write and the read below, so the property has to follow
        // the stored value and not a copy taken at launch.
        rig.settings->setValue(QStringLiteral("CVTutorialDockCollapsed"), false);
        QVERIFY(!second.navigation().tutorialDockCollapsed());
    }

    // Closing and opening the dock are kept as a setting besides the state on screen, and both
    // record an event.
    void tutorialDock()
    {
        ModelRig rig;
        rig.tutorial->lessonsDone = 2;
        AppModel& model = rig.make();
        model.founderController().closeTutorialDock();
        QVERIFY(!model.navigation().showTutorialDock());
        QCOMPARE(rig.settings->boolean(QStringLiteral("CVTutorialDockClosed")), std::optional<bool>(true));
        // The fold is set here so that opening has something to undo: the dock comes back
        // unfolded, with both settings written as false.
        rig.settings->setValue(QStringLiteral("CVTutorialDockCollapsed"), true);
        model.founderController().openTutorialDock();
        QVERIFY(model.navigation().showTutorialDock());
        QCOMPARE(rig.settings->boolean(QStringLiteral("CVTutorialDockClosed")), std::optional<bool>(false));
        QCOMPARE(rig.settings->boolean(QStringLiteral("CVTutorialDockCollapsed")), std::optional<bool>(false));
        QVERIFY(rig.waitForEvent(QStringLiteral("tutorial_dock_opened")));
        // Names and events share their positions, so the index of the name finds the event. The
        // close came before the open awaited above, and it carries the lesson count set on the
        // tutorial fake.
        QCOMPARE(
            rig.events().at(rig.eventNames().indexOf(QStringLiteral("tutorial_dock_closed"))).second[u"lessons_done"],
            JSON(2));
    }
};

// No GUI is started, so the desktop's part in quitting and reopening is played by the rig's fake.
QTEST_GUILESS_MAIN(TestUpdatesFounder)
#include "tst_updates_founder.moc"
