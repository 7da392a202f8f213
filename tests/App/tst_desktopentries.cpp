// The desktop entries Corvane writes for the user (the corvane: handler and the login item), read by
// the desktop's own readers: GLib, the generic xdg-open and xdg-mime that a window manager without a
// desktop environment gets, and the validator. Each starts a stand-in program at a path of its own,
// which notes the arguments it was given.
#include "Platform/SchemeHandler.h"
#include "Platform/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

namespace {

struct Desktop {
    QTemporaryDir root;
    QString program;

    QString data() const { return root.filePath(QStringLiteral("data")); }
    QString config() const { return root.filePath(QStringLiteral("config")); }
    QString noted() const { return root.filePath(QStringLiteral("arguments")); }

    // The stand-in program at `folder`/corvane.
    void install(const QString& folder)
    {
        QVERIFY(QDir().mkpath(root.filePath(folder)));
        program = root.filePath(folder + QStringLiteral("/corvane"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$NOTED\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }

    // A session on no desktop environment, with no system folders: only the user's own entries.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID",
                 "KDE_FULL_SESSION", "MATE_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP" })
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_DATA_HOME"), data());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_DATA_DIRS"), root.filePath(QStringLiteral("none")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root.filePath(QStringLiteral("none")));
        env.insert(QStringLiteral("HOME"), root.path());
        // xdg-open hands addresses on only where there is a display; none is opened here.
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":nowhere"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        // Whatever goes wrong, no browser is started instead.
        env.insert(QStringLiteral("BROWSER"), QStringLiteral("false"));
        env.insert(QStringLiteral("NOTED"), noted());
        return env;
    }

    struct Run {
        int code = -1;
        QString output;
    };
    Run run(const QString& program, const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(20000))
            return {};
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll()).trimmed() };
    }

    // The arguments the program was started with, once it has noted them.
    QStringList started()
    {
        QFile file(noted());
        if (!QTest::qWaitFor([&] { return file.exists() && file.size() > 0; }, 10000)
            || !file.open(QIODevice::ReadOnly))
            return { QStringLiteral("never started") };
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        lines.removeLast();
        file.close();
        file.remove();
        return lines;
    }
};

// The value of a key of the entry's group as a reader takes it: the string's escapes undone.
QString keyOf(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (!line.startsWith(key + u'='))
            continue;
        QString value;
        const QString raw = line.mid(key.size() + 1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw.at(i) == u'\\' && i + 1 < raw.size()) {
                const QChar next = raw.at(++i);
                value += next == u'n' ? u'\n' : next == u't' ? u'\t' : next == u's' ? u' ' : next;
            } else {
                value += raw.at(i);
            }
        }
        return value;
    }
    return {};
}

} // namespace

class TestDesktopEntries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readByTheDesktopsReaders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("plain");
        QTest::newRow("plain path") << "usr-local/bin" << true;
        QTest::newRow("a space") << "my apps/bin" << false;
        QTest::newRow("quotes, $ and a backslash") << "it's \"$HOME\" \\ x/bin" << false;
    }
    void readByTheDesktopsReaders()
    {
        QFETCH(QString, folder);
        QFETCH(bool, plain);
        Desktop desktop;
        desktop.install(folder);
        const QString callback = QStringLiteral("corvane://auth?status=denied&code=AB-CD");

        SchemeHandler handler(desktop.program, desktop.data(), desktop.config());
        QVERIFY(handler.install());
        const Desktop::Run valid = desktop.run(QStringLiteral("desktop-file-validate"), { handler.entryPath() });
        QVERIFY2(valid.code == 0 && valid.output.isEmpty(), qPrintable(valid.output));
        // Once the program is gone, a desktop skips the entry by its TryExec.
        QCOMPARE(keyOf(handler.entryPath(), QStringLiteral("TryExec")), desktop.program);

        // GLib takes the path whole, in any form, and hands over the address as one argument.
        QVERIFY(
            desktop.run(QStringLiteral("gio"), { QStringLiteral("launch"), handler.entryPath(), callback }).code == 0);
        QCOMPARE(desktop.started(), (QStringList{ QStringLiteral("1"), callback }));
        QVERIFY(desktop.run(QStringLiteral("gio"), { QStringLiteral("mime"), SchemeHandler::mimeType })
                    .output.contains(SchemeHandler::entryName));

        // The generic xdg-utils take the program's path as the first word as it stands, without
        // undoing quotes: a plain path must be written plain for them to find the user's handler.
        if (plain) {
            const Desktop::Run query = desktop.run(QStringLiteral("xdg-mime"),
                { QStringLiteral("query"), QStringLiteral("default"), SchemeHandler::mimeType });
            QCOMPARE(query.output, SchemeHandler::entryName);
            const Desktop::Run opened = desktop.run(QStringLiteral("xdg-open"), { callback });
            QVERIFY2(opened.code == 0, qPrintable(opened.output));
            QCOMPARE(desktop.started(), (QStringList{ QStringLiteral("1"), callback }));
        }

        // The login item: the same program, no arguments, and the same TryExec.
        qputenv("XDG_CONFIG_HOME", desktop.config().toUtf8());
        XdgAutostart login(desktop.program);
        login.setEnabled(true);
        qunsetenv("XDG_CONFIG_HOME");
        const QString autostart = desktop.config() + QStringLiteral("/autostart/corvane.desktop");
        const Desktop::Run loginValid = desktop.run(QStringLiteral("desktop-file-validate"), { autostart });
        QVERIFY2(loginValid.code == 0 && loginValid.output.isEmpty(), qPrintable(loginValid.output));
        QCOMPARE(keyOf(autostart, QStringLiteral("TryExec")), desktop.program);
        QVERIFY(desktop.run(QStringLiteral("gio"), { QStringLiteral("launch"), autostart }).code == 0);
        QCOMPARE(desktop.started(), QStringList{ QStringLiteral("0") });
    }

    // At launch an installed copy writes the login item an earlier version left (another path, no
    // TryExec) as it writes one now; it makes none the user turned off, and a copy that is not
    // installed (a build folder) leaves the user's entry alone.
    void aLaunchBringsTheLoginItemUpToDate_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("hadEntry");
        QTest::newRow("installed, with an old entry") << true << true;
        QTest::newRow("installed, no entry") << true << false;
        QTest::newRow("not installed, with an old entry") << false << true;
    }
    void aLaunchBringsTheLoginItemUpToDate()
    {
        QFETCH(bool, installed);
        QFETCH(bool, hadEntry);
        Desktop desktop;
        desktop.install(QStringLiteral("my apps/bin"));
        if (installed) {
            QFile applications(desktop.root.filePath(QStringLiteral("my apps/share/applications/corvane.desktop")));
            QVERIFY(QDir().mkpath(QFileInfo(applications).absolutePath()));
            QVERIFY(applications.open(QIODevice::WriteOnly));
        }
        const QString autostart = desktop.config() + QStringLiteral("/autostart/corvane.desktop");
        const QByteArray old("[Desktop Entry]\nType=Application\nName=Corvane\nExec=/opt/old/bin/corvane\n"
                             "X-GNOME-Autostart-enabled=true\n");
        if (hadEntry) {
            QVERIFY(QDir().mkpath(QFileInfo(autostart).absolutePath()));
            QFile entry(autostart);
            QVERIFY(entry.open(QIODevice::WriteOnly));
            entry.write(old);
        }

        qputenv("XDG_CONFIG_HOME", desktop.config().toUtf8());
        XdgAutostart(desktop.program).bringUpToDate();
        qunsetenv("XDG_CONFIG_HOME");

        QFile entry(autostart);
        QCOMPARE(entry.exists(), hadEntry);
        if (!hadEntry)
            return;
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray now = entry.readAll();
        if (!installed) {
            QCOMPARE(now, old);
            return;
        }
        QCOMPARE(keyOf(autostart, QStringLiteral("TryExec")), desktop.program);
        const Desktop::Run valid = desktop.run(QStringLiteral("desktop-file-validate"), { autostart });
        QVERIFY2(valid.code == 0 && valid.output.isEmpty(), qPrintable(valid.output));
        QVERIFY(desktop.run(QStringLiteral("gio"), { QStringLiteral("launch"), autostart }).code == 0);
        QCOMPARE(desktop.started(), QStringList{ QStringLiteral("0") });
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntries)
#include "tst_desktopentries.moc"
