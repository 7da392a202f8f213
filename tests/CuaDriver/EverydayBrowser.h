#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <csignal>
#include <unistd.h>

namespace corvane::test {

// A headless Chromium that plays the user's everyday browser: remote debugging on a loopback port,
// a profile folder of its own. It runs in a process group of its own, so that stopping it ends
// its helper processes too before the test's folder is removed (a helper still writing the cache
// keeps the folder from going).
class EverydayBrowser {
public:
    ~EverydayBrowser() { stop(); }

    bool start(int port, const QString& profileDir)
    {
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_process.start(QStandardPaths::findExecutable(QStringLiteral("chromium")),
            { "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-quic",
                QStringLiteral("--remote-debugging-port=%1").arg(port), "--user-data-dir=" + profileDir,
                "about:blank" });
        return m_process.waitForStarted();
    }
    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // Asks the whole group to end, waits for it, and kills what is left.
    void stop()
    {
        const pid_t group = pid_t(m_process.processId());
        if (group <= 0)
            return;
        ::kill(-group, SIGTERM);
        m_process.waitForFinished(15000);
        for (int waited = 0; waited < 150 && anyAlive(group); ++waited)
            QTest::qWait(100);
        ::kill(-group, SIGKILL);
        m_process.waitForFinished(5000);
    }

private:
    // Whether a process of the group still runs (one that ended but was not reaped does not).
    static bool anyAlive(pid_t group)
    {
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // After the command name in parentheses: state, parent, process group.
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 2 && fields.at(0) != "Z" && fields.at(2).toLongLong() == group)
                return true;
        }
        return false;
    }

    QProcess m_process;
};

} // namespace corvane::test
