// The demo launcher with the real application: it starts the services, signs the application in
// through the Secret Service (a keyring of the test's own), keeps the demo's settings and data in
// its own folders, and ends with the application.
#include "Core/Keychain.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace corvane;
using namespace corvane::test;

namespace {

// The launcher as a user starts it, on the offscreen platform.
struct Demo {
    QTemporaryDir home;
    QProcess process;
    QString output;

    void start(QStringList extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CORVANE_REPORT_FIRST_PAINT"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, [this] { output += QString::fromUtf8(process.readAll()); });
        process.start(QStringLiteral(DEMO_LAUNCHER),
            QStringList{ QStringLiteral("--app"), QStringLiteral(CORVANE_APP), QStringLiteral("--home"), home.path(),
                QStringLiteral("--practice-port"), QStringLiteral("0") }
                + extra);
    }
    bool says(const QString& text)
    {
        return QTest::qWaitFor([&] { return output.contains(text); }, 20000);
    }
    QString support(const QString& file) const
    {
        return QDir(home.path()).filePath(QStringLiteral("data/Corvane-Profile-Demo/") + file);
    }
    QString read(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Ctrl+C: the application quits by its own steps, then the launcher ends with its code.
    int interrupt()
    {
        ::kill(pid_t(process.processId()), SIGINT);
        if (!process.waitForFinished(10000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

std::optional<QString> demoKey()
{
    Keychain keychain(Keychain::serviceFor(QStringLiteral("Demo")));
    await(keychain.load(QStringList{ QStringLiteral("api-key-staging") }));
    return keychain.get(QStringLiteral("api-key-staging"));
}

} // namespace

class TestLauncher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsSignedInToTheDemoAccount()
    {
        Demo demo;
        demo.start();
        QVERIFY2(demo.says(QStringLiteral("first-paint")), qPrintable(demo.output));
        QVERIFY(demo.output.contains(QStringLiteral("account        demo@corvane.test, password ")));
        const std::optional<QString> key = demoKey();
        QVERIFY(key && key->startsWith(QStringLiteral("cvm_")));
        // Signed in: the account's approvals came down and were kept in the demo's own folder.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return demo.read(demo.support(QStringLiteral("approvals.json"))).contains(QStringLiteral("crm-07"));
            },
            20000));
        const QString settings
            = demo.read(QDir(demo.home.path()).filePath(QStringLiteral("config/Corvane/settings.ini")));
        QVERIFY(settings.contains(QStringLiteral("CVProfile=Demo")));
        QVERIFY(settings.contains(QStringLiteral("CVTestMode=true")));
        QCOMPARE(demo.interrupt(), 0);
    }

    void startsSignedOutWhenAsked()
    {
        Demo demo;
        demo.start({ QStringLiteral("--signed-out") });
        QVERIFY2(demo.says(QStringLiteral("starting signed out")), qPrintable(demo.output));
        QVERIFY(demo.says(QStringLiteral("first-paint")));
        QCOMPARE(demoKey(), std::nullopt);
        QCOMPARE(demo.interrupt(), 0);
    }

    void saysWhatIsMissing()
    {
        Demo demo;
        demo.process.start(QStringLiteral(DEMO_LAUNCHER),
            { QStringLiteral("--app"), demo.home.filePath(QStringLiteral("nothing-here")) });
        QVERIFY(demo.process.waitForFinished(10000));
        QCOMPARE(demo.process.exitCode(), 1);
        QVERIFY(
            QString::fromUtf8(demo.process.readAllStandardOutput()).contains(QStringLiteral("no Corvane program at")));

        QProcess wrong;
        wrong.start(QStringLiteral(DEMO_LAUNCHER), { QStringLiteral("--leads"), QStringLiteral("many") });
        QVERIFY(wrong.waitForFinished(10000));
        QCOMPARE(wrong.exitCode(), 2);
        QVERIFY(QString::fromUtf8(wrong.readAllStandardError()).contains(QStringLiteral("usage: corvane-demo")));

        // Asking for the usage is not a mistake: it goes to the standard output, nothing starts.
        for (const QString& flag : { QStringLiteral("--help"), QStringLiteral("-h") }) {
            QProcess help;
            help.start(QStringLiteral(DEMO_LAUNCHER), { QStringLiteral("--signed-out"), flag });
            QVERIFY(help.waitForFinished(10000));
            QCOMPARE(help.exitCode(), 0);
            QVERIFY(QString::fromUtf8(help.readAllStandardOutput()).startsWith(QStringLiteral("usage: corvane-demo")));
            QVERIFY(help.readAllStandardError().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
