// The known browsers, found through the desktop's application entries and PATH, whether the
// driver reaches an everyday browser on its debugging port, and starting one so that it does.
#include "FakeWebService.h"
#include "Model/Ports/Desktop.h"
#include "Platform/BrowserApp.h"
#include "Platform/BrowserOptions.h"
#include "Platform/PortListener.h"
#include "RunningBrowser.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

class StartRecorder : public Desktop {
public:
    QList<QPair<QString, QStringList>> started;
    bool refuse = false;
    void openUrl(const QUrl&) override { }
    void bringToFront() override { }
    void setBadge(int) override { }
    void setAppearance(Appearance) override { }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        if (refuse)
            return false;
        started.append(qMakePair(program, arguments));
        return true;
    }
    void quit() override { }
};

QStringList names(const QList<BrowserApp>& apps)
{
    QStringList result;
    for (const BrowserApp& app : apps)
        result.append(app.name);
    return result;
}

} // namespace

class TestBrowserApp : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    std::unique_ptr<QTemporaryDir> system;

    void addEntry(const QString& id)
    {
        const QString dir = system->filePath(QStringLiteral("share/applications"));
        QDir().mkpath(dir);
        QFile file(dir + QLatin1Char('/') + id + QStringLiteral(".desktop"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=X\nExec=x\n");
    }

    void addExecutable(const QString& name)
    {
        const QString path = system->filePath(QStringLiteral("bin/") + name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void init()
    {
        system = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_DIRS", system->filePath(QStringLiteral("share")).toUtf8());
        qputenv("PATH", system->filePath(QStringLiteral("bin")).toUtf8());
    }

    void nothingInstalled()
    {
        QVERIFY(BrowserApp::installedChromium().isEmpty());
        QVERIFY(!BrowserApp::profileEngineInstalled());
        QCOMPARE(names(BrowserApp::all()),
            (QStringList{ QStringLiteral("Brave Browser"), QStringLiteral("Google Chrome"),
                QStringLiteral("Microsoft Edge"), QStringLiteral("Chromium") }));
    }

    void foundByDesktopEntryOrExecutable()
    {
        addEntry(QStringLiteral("microsoft-edge"));
        QCOMPARE(names(BrowserApp::installedChromium()), QStringList{ QStringLiteral("Microsoft Edge") });
        // An entry alone cannot start the profile's browser: that takes its program.
        QVERIFY(!BrowserApp::profileEngineInstalled());
        addExecutable(QStringLiteral("microsoft-edge-stable"));
        QCOMPARE(BrowserApp::profileEngine()->name, QStringLiteral("Microsoft Edge"));

        addExecutable(QStringLiteral("chromium"));
        addExecutable(QStringLiteral("brave-browser"));
        QCOMPARE(names(BrowserApp::installedChromium()),
            (QStringList{
                QStringLiteral("Brave Browser"), QStringLiteral("Microsoft Edge"), QStringLiteral("Chromium") }));
        // Chrome comes before the others for the own profile, Brave never hosts it.
        QCOMPARE(BrowserApp::profileEngine()->name, QStringLiteral("Microsoft Edge"));
        addExecutable(QStringLiteral("google-chrome"));
        QCOMPARE(BrowserApp::profileEngine()->name, QStringLiteral("Google Chrome"));
        QCOMPARE(*BrowserApp::profileEngine()->executable(), system->filePath(QStringLiteral("bin/google-chrome")));
    }

    // The names the screens show, for the known browsers and for any other a stored choice names;
    // Brave, which warns loudest about remote debugging, is picked only when nothing else is there.
    void shortNamesAndTheEverydayPick()
    {
        const QList<std::pair<QString, QString>> shortNames{
            { QStringLiteral("Brave Browser"), QStringLiteral("Brave") },
            { QStringLiteral("Google Chrome"), QStringLiteral("Chrome") },
            { QStringLiteral("Arc"), QStringLiteral("Arc") },
            { QStringLiteral("Microsoft Edge"), QStringLiteral("Edge") },
            { QStringLiteral("Chromium"), QStringLiteral("Chromium") },
            { QStringLiteral("Vivaldi Browser"), QStringLiteral("Vivaldi") },
        };
        for (const auto& [name, shortName] : shortNames)
            QCOMPARE(BrowserOptions::shortName(name), shortName);

        QCOMPARE(BrowserOptions::everydayPick(), QStringLiteral("Google Chrome"));
        addExecutable(QStringLiteral("brave-browser"));
        QCOMPARE(BrowserOptions::everydayPick(), QStringLiteral("Brave Browser"));
        addExecutable(QStringLiteral("chromium"));
        QCOMPARE(BrowserOptions::everydayPick(), QStringLiteral("Chromium"));
    }

    // The driver reaches an everyday browser only on its DevTools port: something answers there
    // while it answers as DevTools does, and nothing else counts, not even the marker file a
    // browser leaves in its default profile. Which browser it is comes from the program that
    // listens there, since every one of them calls itself Chrome in its answer.
    void whatAnswersOnTheDriversPort()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/BraveSoftware/Brave-Browser");
        QDir().mkpath(folder);
        QFile marker(folder + QStringLiteral("/DevToolsActivePort"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write("9222\n/devtools/browser/x");
        marker.close();
        const BrowserApp brave = *BrowserApp::named(QStringLiteral("Brave Browser"));
        const BrowserApp chromium = *BrowserApp::named(QStringLiteral("Chromium"));

        auto endpoint = std::make_unique<FakeWebService>();
        qputenv("CUA_DRIVER_BROWSER_PORT", QByteArray::number(endpoint->base().port()));
        QCOMPARE(BrowserApp::debuggingPort(), endpoint->base().port());
        // Some other server on the port.
        endpoint->script("GET", QStringLiteral("json/version"), FakeAnswer::text("hello", 200));
        QVERIFY(!await(BrowserApp::onDebuggingPort()).answers);
        // A DevTools answer from a program that is no known browser (this test).
        endpoint->script("GET", QStringLiteral("json/version"),
            FakeAnswer::json(R"({"Browser": "Chrome/140.0.0.0", "Protocol-Version": "1.3"})"));
        BrowserOnPort found = await(BrowserApp::onDebuggingPort());
        QVERIFY(found.answers);
        QVERIFY(!found.browser);
        QVERIFY(!await(brave.answersOnDebuggingPort()));
        // Something takes the connection but never answers: the probe gives up on it.
        endpoint->hold("GET", QStringLiteral("json/version"));
        QVERIFY(!await(BrowserApp::onDebuggingPort()).answers);
        endpoint->stopHolding();
        // Nobody answers on the port.
        endpoint.reset();
        QVERIFY(!await(BrowserApp::onDebuggingPort()).answers);

        // Chromium running for Corvane is Chromium, not Brave.
        {
            const RunningBrowser running(QStringLiteral(FAKE_BROWSER_PATH), QStringLiteral("chromium"));
            QVERIFY(running.answering());
            running.useAsDebuggingPort();
            found = await(BrowserApp::onDebuggingPort());
            QVERIFY(found.answers);
            QCOMPARE(found.browser->name, QStringLiteral("Chromium"));
            QVERIFY(await(chromium.answersOnDebuggingPort()));
            QVERIFY(!await(brave.answersOnDebuggingPort()));
        }
        const RunningBrowser running(QStringLiteral(FAKE_BROWSER_PATH), QStringLiteral("brave"));
        QVERIFY(running.answering());
        running.useAsDebuggingPort();
        QVERIFY(await(brave.answersOnDebuggingPort()));
        QVERIFY(!await(chromium.answersOnDebuggingPort()));
        qunsetenv("CUA_DRIVER_BROWSER_PORT");
        QCOMPARE(BrowserApp::debuggingPort(), 9222);
    }

    // Which browser holds the port is told by walking every process's open files. That walk is
    // made off the application's main thread, once for each program that comes to listen there,
    // and not again while the same one does: a page that looks every two seconds costs nothing.
    void theListenerIsLookedForOnlyWhenItChanged()
    {
        const auto answering = [] {
            const BrowserOnPort found = await(BrowserApp::onDebuggingPort());
            return found.browser ? found.browser->name : QString();
        };
        const PortListener::Walks before = PortListener::walks();
        quint16 port = 0;
        {
            const RunningBrowser chromium(QStringLiteral(FAKE_BROWSER_PATH), QStringLiteral("chromium"));
            QVERIFY(chromium.answering());
            chromium.useAsDebuggingPort();
            port = chromium.port();
            for (int look = 0; look < 5; ++look)
                QCOMPARE(answering(), QStringLiteral("Chromium"));
            QCOMPARE(PortListener::walks().total, before.total + 1);
        }
        // Another browser on the same port is told apart as soon as it answers there.
        const RunningBrowser brave(QStringLiteral(FAKE_BROWSER_PATH), QStringLiteral("brave"), port);
        QVERIFY(brave.answering());
        for (int look = 0; look < 3; ++look)
            QCOMPARE(answering(), QStringLiteral("Brave Browser"));
        QCOMPARE(PortListener::walks().total, before.total + 2);
        QCOMPARE(PortListener::walks().onMainThread, before.onMainThread);
        qunsetenv("CUA_DRIVER_BROWSER_PORT");
    }

    void browserOfARunningProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("browser");
        QTest::newRow("chrome") << QStringLiteral("/opt/google/chrome/chrome") << QStringLiteral("Google Chrome");
        QTest::newRow("edge") << QStringLiteral("/opt/microsoft/msedge/msedge") << QStringLiteral("Microsoft Edge");
        QTest::newRow("brave") << QStringLiteral("/opt/brave.com/brave/brave") << QStringLiteral("Brave Browser");
        QTest::newRow("debian chromium") << QStringLiteral("/usr/lib/chromium/chromium") << QStringLiteral("Chromium");
        QTest::newRow("chromium named chrome")
            << QStringLiteral("/snap/chromium/3000/usr/lib/chromium-browser/chrome") << QStringLiteral("Chromium");
        QTest::newRow("not a browser") << QStringLiteral("/usr/bin/python3") << QString();
        QTest::newRow("unknown") << QString() << QString();
    }
    void browserOfARunningProgram()
    {
        QFETCH(QString, program);
        QFETCH(QString, browser);
        const std::optional<BrowserApp> found = BrowserApp::runningAs(program);
        QCOMPARE(found ? found->name : QString(), browser);
    }

    // "Open Chrome for Corvane" starts the browser the way the driver reaches it: on its port,
    // with a profile of its own that only this user can read.
    void startedForTheDriver()
    {
        StartRecorder desktop;
        const BrowserApp chrome = *BrowserApp::named(QStringLiteral("Google Chrome"));
        QCOMPARE(chrome.startForDriver(desktop),
            QStringLiteral("Corvane couldn't find Google Chrome to start it: there is no program google-chrome on this "
                           "computer."));
        QVERIFY(desktop.started.isEmpty());
        addExecutable(QStringLiteral("google-chrome-stable"));
        qputenv("CUA_DRIVER_BROWSER_PORT", "9333");
        QCOMPARE(chrome.startForDriver(desktop), std::nullopt);
        qunsetenv("CUA_DRIVER_BROWSER_PORT");
        const QString profile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/corvane-browser");
        QCOMPARE(desktop.started.size(), 1);
        QCOMPARE(desktop.started.first().first, system->filePath(QStringLiteral("bin/google-chrome-stable")));
        QStringList arguments{ QStringLiteral("--remote-debugging-port=9333"),
            QStringLiteral("--user-data-dir=") + profile, QStringLiteral("--no-first-run"),
            QStringLiteral("--no-default-browser-check") };
        if (::geteuid() == 0)
            arguments << QStringLiteral("--no-sandbox");
        QCOMPARE(desktop.started.first().second, arguments);
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(profile).permissions() & (owner | others), owner);

        // Each way it can fail says why.
        desktop.refuse = true;
        QCOMPARE(chrome.startForDriver(desktop),
            QStringLiteral("Google Chrome didn't start (")
                + system->filePath(QStringLiteral("bin/google-chrome-stable")) + QStringLiteral(")."));
        desktop.refuse = false;
        QVERIFY(QDir(profile).removeRecursively());
        QFile blocker(profile);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCOMPARE(chrome.startForDriver(desktop),
            QStringLiteral("Couldn't make the browser profile folder ") + profile
                + QStringLiteral(". Check that your home folder has room and can be written to."));
        QVERIFY(QFile::remove(profile));
    }
};

QTEST_GUILESS_MAIN(TestBrowserApp)
#include "tst_browser_app.moc"
