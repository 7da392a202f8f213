/*
 * Talks JSON-RPC over a child process's standard streams, with one compact JSON object per line.
 * The constructor launches the process, request() writes a line under a fresh id and then gathers
 * output in m_buffer until the answer with that id turns up, and call() and tool() unwrap that
 * answer further. Lines that carry another id are dropped while waiting, so requests go one after
 * another. After a timeout, or once the process has ended, the caller gets an empty object.
 */
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

namespace corvane::test {

// The test's side of one MCP conversation with a cua-driver process: sends a request line and
// spins the event loop (so in-process servers keep answering) until the answer with its id comes.
class McpPeer {
public:
    McpPeer(const QString& program, const QStringList& args, const QProcessEnvironment& env)
    {
        m_process.setProgram(program);
        m_process.setArguments(args);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
    }
    ~McpPeer()
    {
        // End of input tells the process to finish. One that is still running after 5 seconds is
        // killed, and the last wait reaps it.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool started() { return m_process.waitForStarted(5000); }
    QProcess& process() { return m_process; }

    QJsonObject request(const QString& method, const QJsonObject& params, int timeoutMs = 60000)
    {
        const int id = m_nextID++;
        const QJsonObject message{ { QStringLiteral("jsonrpc"), QStringLiteral("2.0") }, { QStringLiteral("id"), id },
            { QStringLiteral("method"), method }, { QStringLiteral("params"), params } };
        m_process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            m_buffer += m_process.readAllStandardOutput();
            qsizetype end;
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                const QJsonObject answer = QJsonDocument::fromJson(m_buffer.left(end)).object();
                m_buffer.remove(0, end + 1);
                if (answer.value(QStringLiteral("id")).toInt() == id)
                    return answer;
            }
            // Comes after the output is drained, so that an answer written just before the process
            // ended is still found.
            if (m_process.state() == QProcess::NotRunning)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return {};
    }

    // tools/call; the whole MCP result (content, structuredContent, isError).
    QJsonObject call(const QString& tool, const QJsonObject& arguments, int timeoutMs = 60000)
    {
        return request(QStringLiteral("tools/call"),
            { { QStringLiteral("name"), tool }, { QStringLiteral("arguments"), arguments } }, timeoutMs)
            .value(QStringLiteral("result"))
            .toObject();
    }
    // The structured content of a tool call.
    QJsonObject tool(const QString& name, const QJsonObject& arguments, int timeoutMs = 60000)
    {
        return call(name, arguments, timeoutMs).value(QStringLiteral("structuredContent")).toObject();
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
    // Starts at 1: request() reads a line without a numeric id as 0, so a notification can't pass
    // for an answer.
    int m_nextID = 1;
};

} // namespace corvane::test
