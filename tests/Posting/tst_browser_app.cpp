// The known browsers, found through the desktop's application entries and PATH, and their
// remote-debugging marker.
#include "Platform/Desktop.h"
#include "Posting/BrowserApp.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

class StartRecorder : public Desktop {
public:
    QList<QPair<QString, QStringList>> started;
    void openUrl(const QUrl&) override { }
    void bringToFront() override { }
    void setBadge(int) override { }
    void setAppearance(Appearance) override { }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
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

    void debuggingFollowsTheMarkerFile()
    {
        const BrowserApp brave = *BrowserApp::named(QStringLiteral("Brave Browser"));
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/BraveSoftware/Brave-Browser");
        QVERIFY(!brave.debuggingOn());
        QDir().mkpath(folder);
        QFile marker(folder + QStringLiteral("/DevToolsActivePort"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QVERIFY(brave.debuggingOn());
        QVERIFY(!BrowserApp::named(QStringLiteral("Google Chrome"))->debuggingOn());
        marker.remove();
        QVERIFY(!brave.debuggingOn());
    }

    void debugSettingOpensOnlyForBrave()
    {
        addExecutable(QStringLiteral("brave-browser"));
        addExecutable(QStringLiteral("google-chrome"));
        StartRecorder desktop;
        for (const BrowserApp& app : BrowserApp::all())
            app.openDebugSetting(desktop);
        QCOMPARE(desktop.started.size(), 1);
        QCOMPARE(desktop.started.value(0).first, system->filePath(QStringLiteral("bin/brave-browser")));
        QCOMPARE(desktop.started.value(0).second, QStringList{ QStringLiteral("brave://inspect/#remote-debugging") });
    }
};

QTEST_GUILESS_MAIN(TestBrowserApp)
#include "tst_browser_app.moc"
