// What a killed copy left of the browser driver: the next launch ends its daemon (which closes its
// browsers) before anything can post, and leaves alone every process that is not that leftover.
#include "Model/ModelStores.h"
#include "Model/StartupController.h"
#include "PostingRig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

bool isSocket(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The pid of a process that has ended: the copy a leftover was named after.
qint64 endedPid()
{
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    gone.waitForFinished();
    return gone.processId() > 0 ? gone.processId() : 999999;
}

// Processes the test started, ended with it.
struct Started {
    QList<qint64> pids;
    ~Started()
    {
        for (const qint64 pid : pids)
            if (running(pid))
                ::kill(pid_t(pid), SIGKILL);
    }
    // A program started on its own, as a killed copy's child goes on without its parent.
    qint64 detached(const QString& program, const QStringList& args)
    {
        qint64 pid = 0;
        if (QProcess::startDetached(program, args, QString(), &pid))
            pids.append(pid);
        return pid;
    }
};

QStringList serveArgs(const QString& socket)
{
    return { QStringLiteral("serve"), QStringLiteral("--embedded"), QStringLiteral("--socket"), socket };
}

} // namespace

class TestLeftovers : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void theLaunchEndsOnlyAKilledCopysDriverBeforeAnyRun()
    {
        PostingRig rig;
        const QString link = rig.programDir.filePath(QStringLiteral("Driver/cua-driver"));
        QFile::remove(link);
        QVERIFY(QFile::link(QStringLiteral(CUA_DRIVER_PATH), link));
        rig.storeKey();
        rig.make();
        const QString support = rig->stores().supportDir();
        QTemporaryDir otherProfile;
        Started started;

        // The daemon of a copy that was killed, serving a socket named after it in this folder.
        const QString leftSocket = QDir(support).filePath(QStringLiteral("cv-cua-%1.sock").arg(endedPid()));
        const qint64 left = started.detached(QStringLiteral(CUA_DRIVER_PATH), serveArgs(leftSocket));
        // The same in another profile's folder: not this copy's to end.
        const QString otherSocket
            = QDir(otherProfile.path()).filePath(QStringLiteral("cv-cua-%1.sock").arg(endedPid()));
        const qint64 other = started.detached(QStringLiteral(CUA_DRIVER_PATH), serveArgs(otherSocket));
        // A copy that still runs (the shell plays it) with its daemon beside ours.
        const qint64 owner = started.detached(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), QStringLiteral("\"$0\" serve --embedded --socket \"$1/cv-cua-$$.sock\" & wait"),
                QStringLiteral(CUA_DRIVER_PATH), support });
        const QString ownedSocket = QDir(support).filePath(QStringLiteral("cv-cua-%1.sock").arg(owner));
        // Another program, not our driver, whose command line looks like a leftover's.
        const QString fakeSocket = QDir(support).filePath(QStringLiteral("cv-cua-%1.sock").arg(endedPid() + 1));
        const qint64 impostor = started.detached(FakeDriver::binary(), serveArgs(fakeSocket));
        QTRY_VERIFY(isSocket(leftSocket) && isSocket(otherSocket) && isSocket(ownedSocket) && isSocket(fakeSocket));

        std::optional<bool> leftoverAtFirstRequest;
        QObject::connect(rig.web.get(), &FakeWebService::requestReceived, rig.web.get(), [&](const FakeRequest&) {
            if (!leftoverAtFirstRequest)
                leftoverAtFirstRequest = running(left);
        });
        rig.web->clearRequests();
        rig->startupController().startUp();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.requests("GET", QStringLiteral("api/me")).isEmpty(), 20000);
        // Gone, with its socket, before the launch asked the web service for anything.
        QVERIFY(!running(left));
        QCOMPARE(leftoverAtFirstRequest, std::optional(false));
        QVERIFY(!QFile::exists(leftSocket));
        for (const qint64 pid : { other, owner, impostor })
            QVERIFY2(running(pid), qPrintable(QString::number(pid)));
        QVERIFY(isSocket(otherSocket) && isSocket(ownedSocket) && isSocket(fakeSocket));
    }
};

QTEST_GUILESS_MAIN(TestLeftovers)
#include "tst_leftovers.moc"
