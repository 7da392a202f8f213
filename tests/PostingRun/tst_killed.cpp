// Killed at any step of a practice post: this test runs the model and its posting service in a
// child process of its own against the fake web service and the practice pages, stops the child
// at one phase of the post and kills it with SIGKILL (the driver and its browser with it, as a
// power loss would), then starts it again. Every store must still read, the reply must be on the
// practice thread at most once, and the recovery must say what happened.
#include "ChildProcess.h"
#include "Core/Keychain.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Core/Settings.h"
#include "Core/Telemetry.h"
#include "DaemonProcess.h"
#include "FakeAccount.h"
#include "FakeWebService.h"
#include "Model/AppModel.h"
#include "Platform/Desktop.h"
#include "Posting/PostingService.h"
#include "PracticeServer.h"
#include "Review/ApprovalStore.h"
#include "Sender/RunJournal.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString leadID = QStringLiteral("k1");
const QString reply = QStringLiteral("Killed or not, this reply goes up once.");

// The desktop of a process with no windows.
class NoDesktop : public Desktop {
public:
    void openUrl(const QUrl&) override { }
    void bringToFront() override { }
    void setBadge(int) override { }
    void setAppearance(Appearance) override { }
    bool startDetached(const QString&, const QStringList&) override { return false; }
    void quit() override { }
};

// Everything a launch of the child makes: the services, the posting service and the model.
struct Launch {
    std::shared_ptr<PostingService> posting;
    std::unique_ptr<AppModel> model;
};

// args: folder, web base, practice base.
Launch launch(const QStringList& args)
{
    const QDir folder(args.at(0));
    AppServices services;
    services.clock = std::make_shared<SystemClock>();
    services.sleeper = std::make_shared<TimerSleeper>();
    services.network = std::make_shared<QNetworkAccessManager>();
    services.servers = ServerURLs{ QUrl(args.at(1)), QUrl(args.at(1)) };
    services.keychain = std::make_shared<Keychain>(QStringLiteral("corvane-killed"));
    services.settings = std::make_shared<Settings>(folder.filePath(QStringLiteral("settings.ini")));
    services.telemetry = std::make_shared<Telemetry>();
    services.dataRoot = folder.filePath(QStringLiteral("data"));
    services.desktop = std::make_shared<NoDesktop>();
    services.keychain->set(QStringLiteral("key-1"), QStringLiteral("api-key-staging"));
    services.settings->setValue(QStringLiteral("CVTestMode"), true);

    PostingService::Parts parts;
    parts.applicationDir = folder.filePath(QStringLiteral("program"));
    parts.practiceBase = QUrl(args.at(2));
    Launch made;
    made.posting = std::make_shared<PostingService>(services, parts);
    services.posting = made.posting;
    made.model = std::make_unique<AppModel>(services);
    made.posting->attach(*made.model);
    made.model->account().setApiKey(QStringLiteral("key-1"));
    made.model->updatePrefs([](Prefs& prefs) {
        prefs.browserChosen = true;
        prefs.browser = BrowserChoice::corvaneProfile(QStringLiteral("Corvane"));
    });
    return made;
}

// Says which phase was reached and stops, so the parent kills the process exactly there.
void reached(const QString& phase)
{
    std::fputs(qPrintable(QStringLiteral("PHASE ") + phase + u'\n'), stdout);
    std::fflush(stdout);
    ::raise(SIGSTOP);
}

int sendUntil(const QString& phase, const QStringList& args)
{
    Launch run = launch(args);
    AppModel& model = *run.model;
    await(model.refresh());
    model.approvals().approve(*model.lead(leadID), QStringLiteral("test"), model.now());

    PostingState& state = model.posting();
    if (phase == u"journal") {
        QObject::connect(&state, &PostingState::runQueueChanged, &state, [&] { reached(phase); });
    } else if (phase == u"beforePress" || phase == u"afterPress") {
        const int step = phase == u"beforePress" ? 4 : 5;
        QObject::connect(&state, &PostingState::runStatesChanged, &state, [&state, step, phase] {
            const SendPhase now = state.runStates().value(leadID).phase;
            if (now.kind == SendPhase::Kind::step && now.number == step)
                reached(phase);
        });
    } else {
        const QString proofs = QDir(model.supportDir()).filePath(QStringLiteral("Proof"));
        QDir().mkpath(proofs);
        auto* watcher = new QFileSystemWatcher({ proofs }, &model);
        QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, &model, [proofs, phase] {
            if (!QDir(proofs).entryList({ QStringLiteral("*-proof.png") }).isEmpty())
                reached(phase);
        });
    }
    const QString started = run.posting->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
    if (!started.startsWith(QStringLiteral("Started")))
        return 3;
    // The phase never came.
    return QTest::qWaitFor([&] { return !state.isSending(); }, 120000) ? 4 : 5;
}

// Recovers, waits for the run it resumes, and prints what the user is told and what holds.
int recover(const QStringList& args)
{
    Launch run = launch(args);
    AppModel& model = *run.model;
    await(run.posting->recoverInterruptedRun());
    if (!QTest::qWaitFor([&] { return !model.posting().isSending(); }, 120000)
        || !QTest::qWaitFor([&] { return !model.review().isRefreshing(); }, 30000))
        return 5;
    QJsonArray interrupted;
    for (const NeedsYou& item : model.needsYouStore().open())
        if (item.kind == NeedsYou::Kind::interrupted)
            interrupted.append(item.leadID.value_or(QString()));
    const QJsonObject summary{ { QStringLiteral("note"), model.posting().interruptedNote().value_or(QString()) },
        { QStringLiteral("interrupted"), interrupted },
        { QStringLiteral("journalActive"), model.journal().state().active },
        { QStringLiteral("records"), qint64(model.log().records().size()) } };
    std::fputs(QJsonDocument(summary).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    run.posting->resetDriver();
    return 0;
}

int childMain(const QStringList& args)
{
    if (args.value(0) == u"send")
        return sendUntil(args.at(1), args.mid(2));
    if (args.value(0) == u"recover")
        return recover(args.mid(1));
    return 2;
}

// Every JSON store in the support folder still reads as JSON.
void storesRead(const QString& support)
{
    for (const QString& name : { QStringLiteral("approvals.json"), QStringLiteral("sent-log.json"),
             QStringLiteral("needs-you.json"), QStringLiteral("run-journal.json"), QStringLiteral("prefs.json") }) {
        QFile file(QDir(support).filePath(name));
        if (!file.exists())
            continue;
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        QJsonDocument::fromJson(file.readAll(), &error);
        QVERIFY2(
            error.error == QJsonParseError::NoError, qPrintable(name + QStringLiteral(": ") + error.errorString()));
    }
    // No half-written file was left beside them.
    QVERIFY(QDir(support).entryList({ QStringLiteral("*.corrupt*") }).isEmpty());
}

} // namespace

class TestKilled : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    PracticeServer m_practice;

    // Starts a child and returns it once it has printed one line.
    std::unique_ptr<QProcess> child(const QStringList& args, QString& line)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->setReadChannel(QProcess::StandardOutput);
        process->start(QCoreApplication::applicationFilePath(), QStringList{ QStringLiteral("--child") } + args);
        // A test may wait here: only the child works meanwhile, and the fakes it talks to live
        // in this process, so the event loop must keep turning.
        const bool spoke = QTest::qWaitFor(
            [&] { return process->canReadLine() || process->state() == QProcess::NotRunning; }, 180000);
        line = spoke ? QString::fromUtf8(process->readLine()).trimmed() : QString();
        return process;
    }

private Q_SLOTS:
    void initTestCase()
    {
        home = std::make_unique<TestHome>();
        qputenv("CUA_DRIVER_HEADLESS", "1");
        QVERIFY(m_practice.listen());
    }

    void killedAtAPhaseAndStartedAgain_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("journal written") << "journal";
        QTest::newRow("before the press") << "beforePress";
        QTest::newRow("right after the press") << "afterPress";
        QTest::newRow("after the proof") << "afterProof";
    }
    void killedAtAPhaseAndStartedAgain()
    {
        QFETCH(QString, phase);
        QTemporaryDir folder;
        QDir(folder.path()).mkpath(QStringLiteral("program/Driver"));
        QVERIFY(
            QFile::link(QStringLiteral(CUA_DRIVER_PATH), folder.filePath(QStringLiteral("program/Driver/cua-driver"))));
        FakeWebService web;
        FakeAccount account(web);
        account.addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        QJsonObject lead = FakeAccount::lead(
            leadID, QStringLiteral("p1"), QStringLiteral("reddit"), QStringLiteral("approved"), reply);
        lead.insert(QStringLiteral("url"),
            QStringLiteral("https://www.reddit.com/r/") + phase + QStringLiteral("/comments/k1/"));
        account.addLead(lead);
        const QString thread = QStringLiteral("/r/") + phase + QStringLiteral("/comments/k1/thread");
        const QStringList where{ folder.path(), web.base().toString(), m_practice.baseUrl() };
        const QString support = QDir(folder.path()).filePath(QStringLiteral("data/Corvane"));

        QString line;
        const std::unique_ptr<QProcess> sender = child(QStringList{ QStringLiteral("send"), phase } + where, line);
        QCOMPARE(line, QStringLiteral("PHASE ") + phase);
        const qint64 pid = sender->processId();
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QVERIFY(sender->waitForFinished(10000));
        // Its driver and browser go too, as they would in a power loss.
        const qint64 daemon = daemonOf(QDir(support).filePath(QStringLiteral("cv-cua-%1.sock").arg(pid)));
        if (daemon > 0)
            ::kill(pid_t(daemon), SIGKILL);
        QTest::qWait(500);

        storesRead(support);
        const qsizetype before = m_practice.postsTo(thread).size();
        QVERIFY(before <= 1);
        if (phase == u"journal" || phase == u"beforePress")
            QCOMPARE(before, 0);
        if (phase == u"afterProof")
            QCOMPARE(before, 1);

        const std::unique_ptr<QProcess> again = child(QStringList{ QStringLiteral("recover") } + where, line);
        QVERIFY(QTest::qWaitFor([&] { return again->state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(again->exitCode(), 0);
        storesRead(support);
        const QJsonObject summary = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString note = summary.value(QStringLiteral("note")).toString();
        QVERIFY2(note.startsWith(QStringLiteral("Posting was interrupted")), qPrintable(line));
        QVERIFY(!summary.value(QStringLiteral("journalActive")).toBool());
        const qsizetype after = m_practice.postsTo(thread).size();
        if (phase == u"journal") {
            // Nothing was on its way: the run goes on and posts the reply once.
            QVERIFY2(note.endsWith(QStringLiteral("Picking up the other 1 now.")), qPrintable(note));
            QCOMPARE(after, 1);
            QVERIFY(summary.value(QStringLiteral("interrupted")).toArray().isEmpty());
        } else if (phase == u"afterProof") {
            // Seen live and recorded here before the web service was told: nothing to check, it
            // counts as posted and never goes again.
            QVERIFY2(note.endsWith(QStringLiteral("Nothing else was waiting.")), qPrintable(note));
            QCOMPARE(after, before);
            QVERIFY(summary.value(QStringLiteral("interrupted")).toArray().isEmpty());
            QCOMPARE(summary.value(QStringLiteral("records")).toInteger(), 1);
        } else {
            // The reply was on its way: nobody can tell here, so it is the user's to check, and
            // it is never posted again by itself.
            QVERIFY2(note.contains(QStringLiteral("Check whether \"Looking for a tool like this\" went up")),
                qPrintable(note));
            QCOMPARE(after, before);
            QCOMPARE(summary.value(QStringLiteral("interrupted")).toArray(), QJsonArray{ leadID });
        }
        QVERIFY(after <= 1);
    }
};

CORVANE_TEST_MAIN_WITH_CHILD(TestKilled, childMain)
#include "tst_killed.moc"
