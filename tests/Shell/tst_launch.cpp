// The corvane program as it is started: the crash handlers are in place by the time the window
// paints, a second launch hands over to the first and ends, another profile runs beside it, the
// copy an update starts takes over from the one quitting, the copy that runs removes what a kill
// left of its stores' writes, and SIGTERM ends it through the quit steps.
#include "DemoAccount.h"
#include "FakeAccount.h"
#include "FakeWebService.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>

using namespace corvane;
using namespace corvane::test;

namespace {

// One copy of the application on the offscreen platform, with its own configuration folder (so its
// own profile) and the test's web service in place of the real one.
struct Copy {
    QProcess process;
    QString output;
    QString config;

    Copy(const QString& configDir, const QUrl& service, const QStringList& arguments = {})
        : config(configDir)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CORVANE_REPORT_FIRST_PAINT"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
        env.insert(QStringLiteral("CORVANE_API_BASE_URL"), service.toString());
        env.insert(QStringLiteral("CORVANE_STAGING_API_BASE_URL"), service.toString());
        env.insert(QStringLiteral("CORVANE_CONTENT_URL"), service.toString());
        process.setProcessEnvironment(env);
        // The update check asks the test's service too.
        QSettings(configDir + QStringLiteral("/Corvane/settings.ini"), QSettings::IniFormat)
            .setValue(QStringLiteral("CVUpdateFeed"), service.toString() + QStringLiteral("update.json"));
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, [this] { output += QString::fromUtf8(process.readAll()); });
        process.start(QStringLiteral(CORVANE_APP), arguments);
    }
    ~Copy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool painted()
    {
        return QTest::qWaitFor([this] { return output.contains(QStringLiteral("first-paint")); }, 20000);
    }
    bool ends(int within = 10000) { return process.state() == QProcess::NotRunning || process.waitForFinished(within); }
    void signal(int number) { ::kill(pid_t(process.processId()), number); }
};

// Whether one of the one-copy locks in the runtime folder is held by the process: a lock file
// names its holder's process id on its first line.
bool holdsOneCopyLock(qint64 pid)
{
    const QDir runtime(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    for (const QString& name : runtime.entryList({ QStringLiteral("*.lock") }, QDir::Files | QDir::Hidden)) {
        QFile file(runtime.filePath(name));
        if (file.open(QIODevice::ReadOnly) && file.readLine().trimmed() == QByteArray::number(pid))
            return true;
    }
    return false;
}

void useProfile(const QString& configDir, const QString& profile)
{
    QDir().mkpath(configDir + QStringLiteral("/Corvane"));
    QFile settings(configDir + QStringLiteral("/Corvane/settings.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nCVProfile=" + profile.toUtf8() + "\n");
}

} // namespace

class TestLaunch : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    std::unique_ptr<FakeWebService> web;
    std::unique_ptr<FakeAccount> account;

private Q_SLOTS:
    void initTestCase()
    {
        home = std::make_unique<TestHome>();
        web = std::make_unique<FakeWebService>();
        account = std::make_unique<FakeAccount>(*web);
        account->products.clear();
        account->leads.clear();
        demo::DemoAccount::seed(*account, QDateTime::currentDateTimeUtc());
    }

    void crashAfterTheWindowIsNoted()
    {
        Copy copy(home->file(QStringLiteral("config")), web->base());
        QVERIFY2(copy.painted(), qPrintable(copy.output));
        copy.signal(SIGSEGV);
        QVERIFY(copy.ends());
        QCOMPARE(copy.process.exitStatus(), QProcess::CrashExit);
        QFile note(home->file(QStringLiteral("data/Corvane/last-crash.txt")));
        QVERIFY(note.open(QIODevice::ReadOnly));
        QCOMPARE(note.readAll(), QByteArray("Fatal signal 11\n"));
        note.remove();
    }

    void secondLaunchHandsOver()
    {
        Copy first(home->file(QStringLiteral("config")), web->base());
        QVERIFY2(first.painted(), qPrintable(first.output));
        Copy second(home->file(QStringLiteral("config")), web->base());
        QVERIFY(second.ends());
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY(!second.output.contains(QStringLiteral("first-paint")));
        QCOMPARE(first.process.state(), QProcess::Running);

        // Started by the browser with a sign-in's callback: the address is offered to the running
        // copy, which has no such sign-in open and says so; this copy never becomes one itself.
        Copy callback(home->file(QStringLiteral("config")), web->base(),
            { QStringLiteral("corvane://auth?status=denied&code=AB-CD") });
        QVERIFY(callback.ends());
        QCOMPARE(callback.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(callback.process.exitCode(), 1);
        QVERIFY2(callback.output.contains(QStringLiteral("no running copy has that sign-in open")),
            qPrintable(callback.output));
        QVERIFY(!callback.output.contains(QStringLiteral("first-paint")));
        QCOMPARE(first.process.state(), QProcess::Running);

        // Another profile is another copy: it runs beside the first.
        const QString other = home->file(QStringLiteral("other-config"));
        useProfile(other, QStringLiteral("Work"));
        Copy work(other, web->base());
        QVERIFY2(work.painted(), qPrintable(work.output));
        QVERIFY(QFileInfo::exists(home->file(QStringLiteral("data/Corvane-Profile-Work"))));

        first.signal(SIGTERM);
        work.signal(SIGTERM);
        QVERIFY(first.ends());
        QVERIFY(work.ends());
    }

    // An update's new copy is started while the copy that installed it is still quitting: it
    // waits for that copy to go and then runs, and its launch pauses 2.5 s before its work.
    void theCopyAnUpdateStartsRunsOnceTheOldOneHasGone()
    {
        Copy old(home->file(QStringLiteral("config")), web->base());
        QVERIFY2(old.painted(), qPrintable(old.output));
        QTRY_VERIFY_WITH_TIMEOUT(!web->requestsTo(QStringLiteral("update.json")).isEmpty(), 20000);

        QElapsedTimer clock;
        clock.start();
        bool oldLetGo = false;
        QList<qint64> updateChecks;
        QObject scope;
        connect(web.get(), &FakeWebService::requestReceived, &scope, [&](const FakeRequest& request) {
            // The update check comes late in the launch's work. Only the new copy is left once the
            // old one has let go of the lock.
            if (request.path.startsWith(u"update.json") && oldLetGo)
                updateChecks.append(clock.elapsed());
        });
        Copy fresh(home->file(QStringLiteral("config")), web->base(),
            { QStringLiteral("-CVAfterUpdate"), QStringLiteral("YES") });
        // The old copy is still quitting when the new one looks for the lock.
        QTest::qWait(1500);
        const qint64 oldPid = old.process.processId();
        old.signal(SIGTERM);
        // The new copy's launch, and with it the pause, begins once it holds the lock, and so
        // after the last moment the old copy was seen holding it. Its end, as seen here, is later
        // than that by as long as the old copy takes to go and this test takes to notice.
        qint64 lastHeld = clock.elapsed();
        for (QDeadlineTimer within(20000); !within.hasExpired();) {
            const qint64 now = clock.elapsed();
            if (!holdsOneCopyLock(oldPid))
                break;
            lastHeld = now;
            QThread::msleep(1);
        }
        oldLetGo = true;
        QVERIFY(old.ends());
        QVERIFY2(fresh.painted(), qPrintable(fresh.output));
        QCOMPARE(fresh.process.state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(!updateChecks.isEmpty(), 20000);
        QVERIFY2(updateChecks.first() - lastHeld >= 2500, qPrintable(QString::number(updateChecks.first() - lastHeld)));

        fresh.signal(SIGTERM);
        QVERIFY(fresh.ends());
    }

    // A kill in the middle of a store's write leaves the write's new file beside the store. The
    // copy that holds the lock removes those of its own stores and nothing else; a copy that only
    // hands over removes nothing, as the running copy may be writing them.
    void leftoverWritesGoOnceTheLockIsHeld()
    {
        const QDir support(home->file(QStringLiteral("data/Corvane")));
        const QDir otherProfile(home->file(QStringLiteral("data/Corvane-Profile-Work")));
        const QStringList leftovers{ QStringLiteral(".run-journal.json.aB3xZ9"),
            QStringLiteral(".sent-log.json.000000"), QStringLiteral(".needs-you.json.QWERTY"),
            QStringLiteral(".approvals.json.k2J8mN"), QStringLiteral(".site-timers.json.zzzzzz"),
            QStringLiteral(".prefs.json.Ab12Cd"), QStringLiteral("Claude/.messages.json.k2J8mN") };
        const QStringList kept{ QStringLiteral(".run-journal.json.aB3xZ"),
            QStringLiteral(".run-journal.json.aB3xZ9.old"), QStringLiteral(".run-journal.json.aB-xZ9"),
            QStringLiteral("run-journal.json.aB3xZ9"), QStringLiteral(".notes.json.aB3xZ9"),
            QStringLiteral(".messages.json.k2J8mN"), QStringLiteral("Proof/.20250314-120000-a-proof.png.aB3xZ9"),
            QStringLiteral("sent-log.json.unreadable-20250314-120000") };
        const auto write = [](const QDir& folder, const QString& name) {
            QVERIFY(QDir().mkpath(QFileInfo(folder.filePath(name)).absolutePath()));
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"cut\":");
        };
        for (const QString& name : leftovers + kept)
            write(support, name);
        write(otherProfile, QStringLiteral(".run-journal.json.aB3xZ9"));

        Copy first(home->file(QStringLiteral("config")), web->base());
        QVERIFY2(first.painted(), qPrintable(first.output));
        for (const QString& name : leftovers)
            QVERIFY2(!QFileInfo::exists(support.filePath(name)), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(QFileInfo::exists(support.filePath(name)), qPrintable(name));
        QVERIFY(QFileInfo::exists(otherProfile.filePath(QStringLiteral(".run-journal.json.aB3xZ9"))));

        // One of the running copy's writes under way while another launch hands over to it.
        write(support, QStringLiteral(".approvals.json.Zz9yQ1"));
        Copy second(home->file(QStringLiteral("config")), web->base());
        QVERIFY(second.ends());
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY(QFileInfo::exists(support.filePath(QStringLiteral(".approvals.json.Zz9yQ1"))));
        first.signal(SIGTERM);
        QVERIFY(first.ends());
    }

    void terminationGoesThroughTheQuitSteps()
    {
        Copy copy(home->file(QStringLiteral("config")), web->base());
        QVERIFY2(copy.painted(), qPrintable(copy.output));
        QElapsedTimer took;
        took.start();
        copy.signal(SIGTERM);
        // No driver to wait for: the quit is at once.
        QVERIFY(copy.ends(5000));
        QVERIFY(took.elapsed() < 2000);
        QCOMPARE(copy.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.process.exitCode(), 0);
        // The window's place was kept for the next launch.
        QFile settings(home->file(QStringLiteral("config/Corvane/settings.ini")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("cv.main-window="));
        // And the one-copy lock went with it: the next launch runs.
        Copy next(home->file(QStringLiteral("config")), web->base());
        QVERIFY2(next.painted(), qPrintable(next.output));
    }
};

QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_launch.moc"
