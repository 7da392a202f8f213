#pragma once

// A browser running with remote debugging, as far as the application can tell: the fake-browser
// program (tests/fakes/fakebrowser) copied under the file name a browser's program has ("brave",
// "chrome", "msedge", "chromium"), answering on a debugging port of its own. Which browser answers
// is read from the program that listens on the port, so the copy's name is what counts. It is
// started through a link of another name, so that its command line names no browser: tests that
// look for a running browser by its command (run beside this one) do not take it for one.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace corvane::test {

class RunningBrowser {
public:
    // Starts `fake` (the fake-browser program) as `programName` on `port` of 127.0.0.1 (a free one
    // when 0), and waits until the port answers.
    RunningBrowser(const QString& fake, const QString& programName, quint16 port = 0)
    {
        const QString program = m_folder.filePath(programName);
        const QString link = m_folder.filePath(QStringLiteral("fake-browser"));
        if (!QFile::copy(fake, program)
            || !QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            || !QFile::link(program, link))
            return;
        m_port = port;
        if (m_port == 0) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost))
                return;
            m_port = probe.serverPort();
        }
        m_process.start(link, { QStringLiteral("--remote-debugging-port=") + QString::number(m_port) });
        if (!m_process.waitForStarted(10000))
            return;
        for (int attempt = 0; attempt < 200; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(100)) {
                m_answering = true;
                return;
            }
            QTest::qWait(25);
        }
    }
    ~RunningBrowser()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    RunningBrowser(const RunningBrowser&) = delete;
    RunningBrowser& operator=(const RunningBrowser&) = delete;

    // Ends it, as quitting the browser does.
    void end()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
        m_answering = false;
    }

    bool answering() const { return m_answering; }
    quint16 port() const { return m_port; }
    // Points the application's debugging port at this browser.
    void useAsDebuggingPort() const { qputenv("CUA_DRIVER_BROWSER_PORT", QByteArray::number(m_port)); }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_answering = false;
};

} // namespace corvane::test
