// One running copy per user and profile: the first copy claims, a later one asks it to come
// forward, a lock left by a copy that died does not block, and profiles are kept apart.
#include "ManualSleeper.h"
#include "Platform/SingleInstance.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

class TestSingleInstance : public QObject {
    Q_OBJECT
    QTemporaryDir runtime;
    std::shared_ptr<ManualSleeper> sleeper = std::make_shared<ManualSleeper>();

private Q_SLOTS:
    void paths()
    {
        QCOMPARE(SingleInstance::socketPath(QStringLiteral("/run/user/1000"), std::nullopt),
            QStringLiteral("/run/user/1000/corvane"));
        QCOMPARE(SingleInstance::socketPath(QStringLiteral("/run/user/1000"), QStringLiteral("Work")),
            QStringLiteral("/run/user/1000/corvane-Work"));
        // A profile's name cannot reach outside the folder.
        const QString odd = SingleInstance::socketPath(QStringLiteral("/run/user/1000"), QStringLiteral("../x/y"));
        QCOMPARE(QFileInfo(odd).path(), QStringLiteral("/run/user/1000"));
    }

    void laterCopyRaisesTheFirst()
    {
        const QString path = SingleInstance::socketPath(runtime.path(), std::nullopt);
        SingleInstance first(path, sleeper);
        QVERIFY(first.claim());
        QVERIFY(QFileInfo(path).exists());
        // Only the user can reach the socket.
        QCOMPARE(QFile::permissions(path) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);

        SingleInstance second(path, sleeper);
        QVERIFY(!second.claim());
        QVERIFY(await(second.knock()));
        QCOMPARE(raised.size(), 1);
        QVERIFY(sleeper->waits.isEmpty());
    }

    void profilesRunSideBySide()
    {
        SingleInstance plain(SingleInstance::socketPath(runtime.path(), QStringLiteral("Home")), sleeper);
        SingleInstance work(SingleInstance::socketPath(runtime.path(), QStringLiteral("Work")), sleeper);
        QVERIFY(plain.claim());
        QVERIFY(work.claim());
    }

    // Two demos, each with its data folder, run the same profile side by side: the second one's
    // launch must not end in raising the first one's window. The usual folder keeps the plain name.
    void copiesWithDataFoldersOfTheirOwnRunSideBySide()
    {
        const QString one
            = SingleInstance::socketPath(runtime.path(), QStringLiteral("Demo"), QStringLiteral("/a/data"));
        const QString other
            = SingleInstance::socketPath(runtime.path(), QStringLiteral("Demo"), QStringLiteral("/b/data/"));
        QVERIFY(one != other);
        QCOMPARE(SingleInstance::socketPath(runtime.path(), QStringLiteral("Demo"), QStringLiteral("/a//data/")), one);
        QVERIFY(QFileInfo(one).fileName().startsWith(QStringLiteral("corvane-Demo@")));
        const QString plain = SingleInstance::socketPath(runtime.path(), std::nullopt, QStringLiteral("/c/data"));
        SingleInstance first(one, sleeper);
        SingleInstance second(other, sleeper);
        SingleInstance third(plain, sleeper);
        QVERIFY(first.claim());
        QVERIFY(second.claim());
        QVERIFY(third.claim());
        // A callback still reaches every copy: they are all found in the runtime folder.
        QStringList found = SingleInstance::socketPaths(runtime.path());
        found.sort();
        QStringList all{ one, other, plain };
        all.sort();
        QCOMPARE(found, all);

        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray("/elsewhere/data"));
        QVERIFY(QFileInfo(SingleInstance::socketPath(QStringLiteral("Demo")))
                    .fileName()
                    .startsWith(QStringLiteral("corvane-Demo@")));
        qputenv("XDG_DATA_HOME", (QDir::homePath() + QStringLiteral("/.local/share")).toUtf8());
        QCOMPARE(
            QFileInfo(SingleInstance::socketPath(QStringLiteral("Demo"))).fileName(), QStringLiteral("corvane-Demo"));
        qputenv("XDG_DATA_HOME", dataHome);
    }

    void lockOfADeadCopyIsTakenOver()
    {
        const QString path = SingleInstance::socketPath(runtime.path(), QStringLiteral("Crashed"));
        // What a copy that crashed leaves: its lock naming a process that is gone, and its socket.
        QFile lock(path + QStringLiteral(".lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("999999999\n" + QCoreApplication::applicationName().toUtf8() + '\n'
            + QSysInfo::machineHostName().toUtf8() + '\n');
        lock.close();
        QLocalServer leftover;
        QVERIFY(leftover.listen(path));
        leftover.close();
        QFile(path).open(QIODevice::WriteOnly);

        SingleInstance next(path, sleeper);
        QVERIFY(next.claim());
        SingleInstance after(path, sleeper);
        QSignalSpy raised(&next, &SingleInstance::raiseRequested);
        QVERIFY(await(after.knock()));
        QCOMPARE(raised.size(), 1);
    }

    void nobodyAnswersAfterAFewTries()
    {
        const QString path = SingleInstance::socketPath(runtime.path(), QStringLiteral("Silent"));
        QLockFile held(path + QStringLiteral(".lock"));
        QVERIFY(held.tryLock(0));
        SingleInstance later(path, sleeper);
        QVERIFY(!later.claim());
        sleeper->waits.clear();
        QVERIFY(!await(later.knock()));
        QCOMPARE(sleeper->waits.size(), 9);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
