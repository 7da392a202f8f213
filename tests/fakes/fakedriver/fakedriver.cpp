// fake-cua-driver: the browser driver as the tests see it.
//
//   fake-cua-driver serve --embedded --socket PATH [--grant existing-profile]
//   fake-cua-driver mcp [--embedded --socket PATH]
//
// FAKE_DRIVER_LOG names a file that gets one JSON line per event: {"process":..,"argv":..,"env":..}
// when a process starts and {"process":"mcp","line":TEXT} for every line received.
// FAKE_DRIVER_SCRIPT names a JSON file read again whenever it changes:
//
//   {"serve": {"behaviour": "socket" | "fail" | "silent" | "plainfile", "stderr": TEXT,
//              "failFirst": N (the test's first N daemons fail whatever the behaviour),
//              "owner": UID (the socket is handed to that user once made)},
//    "mcp": {"stderr": TEXT},
//    "answers": {"initialize": [ANSWER, ...], "list_windows": [ANSWER, ...], ...}}
//
// Answers are keyed by tool name for "tools/call" and by method otherwise; each request takes the
// next answer of its key and the last one repeats. An ANSWER is an object:
//   {"text": T, "structured": S, "isError": B, "images": [BASE64]}  a tool result
//   {"result": R}            any result        {"error": E}          an error answer
//   {"raw": TEXT}            bytes as given ("{id}" becomes the request id)
//   {"chunks": [TEXT], "gapMs": N}  the same, in separate writes
//   {"silent": true}         no answer         {"exit": CODE, "stderr": TEXT}  quits
// and may add "delayMs": N (answer late), "defer": true (sent after the next answer) and
// "writeFile": {"pathArg": NAME, "base64": DATA} (writes the bytes to the path in argument NAME).

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

QStringList arguments;

void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

void log(QJsonObject event)
{
    const QByteArray path = qgetenv("FAKE_DRIVER_LOG");
    if (path.isEmpty())
        return;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n');
}

// A test may launch the fake with the end signal held back, so that a fake ended at once still
// notes its start first; it is let through from here on.
void allowTermination()
{
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &term, nullptr);
}

void logStart(const QString& process)
{
    QJsonObject env;
    for (const char* name :
        { "CUA_DRIVER_NO_UPDATE_CHECK", "CUA_TELEMETRY_ENABLED", "CUA_DRIVER_EMBEDDED", "CUA_DRIVER_HOST_BUNDLE_ID" }) {
        if (qEnvironmentVariableIsSet(name))
            env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    log({ { "process", process }, { "argv", QJsonArray::fromStringList(arguments) }, { "env", env } });
    allowTermination();
}

QString socketArgument()
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--socket"));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

sockaddr_un address(const QString& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::strncpy(addr.sun_path, bytes.constData(), sizeof(addr.sun_path) - 1);
    return addr;
}

class Script {
public:
    QJsonObject root()
    {
        reload();
        return m_root;
    }

    QJsonObject next(const QString& key)
    {
        reload();
        const QJsonArray list = m_root.value(QStringLiteral("answers")).toObject().value(key).toArray();
        if (list.isEmpty())
            return {};
        const int at = m_used.value(key);
        m_used[key] = at + 1;
        return list.at(std::min<qsizetype>(at, list.size() - 1)).toObject();
    }

private:
    void reload()
    {
        QFile file(qEnvironmentVariable("FAKE_DRIVER_SCRIPT"));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (bytes == m_bytes)
            return;
        m_bytes = bytes;
        m_root = QJsonDocument::fromJson(bytes).object();
        m_used.clear();
    }

    QByteArray m_bytes{ "-" };
    QJsonObject m_root;
    QMap<QString, int> m_used;
};

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// How many daemons this test started so far, this one included.
int serveStarts()
{
    QFile file(qEnvironmentVariable("FAKE_DRIVER_LOG"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(QStringLiteral("process")).toString() == u"serve" && event.contains(QStringLiteral("argv")))
            ++count;
    }
    return count;
}

int serve()
{
    logStart(QStringLiteral("serve"));
    Script script;
    const QJsonObject config = script.root().value(QStringLiteral("serve")).toObject();
    QString behaviour = config.value(QStringLiteral("behaviour")).toString(QStringLiteral("socket"));
    if (serveStarts() <= config.value(QStringLiteral("failFirst")).toInt())
        behaviour = QStringLiteral("fail");
    const QString path = socketArgument();
    if (config.contains(QStringLiteral("stderr")))
        writeAll(2, config.value(QStringLiteral("stderr")).toString().toUtf8());
    if (behaviour == u"fail")
        return 1;
    if (behaviour == u"plainfile") {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("not a socket");
    } else if (behaviour == u"socket") {
        // A socket handed to another user is made beside the path and moved there once handed
        // over: the client, polling the path, must never see it while it is still ours.
        const bool handOver = config.contains(QStringLiteral("owner"));
        const QString madeAt = handOver ? path + QStringLiteral(".making") : path;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un addr = address(madeAt);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 8) != 0) {
            writeAll(2, "serve: cannot listen on " + madeAt.toUtf8() + "\n");
            return 2;
        }
        if (handOver
            && (::chown(QFile::encodeName(madeAt).constData(), uid_t(config.value(QStringLiteral("owner")).toInt()),
                    gid_t(-1))
                    != 0
                || ::rename(QFile::encodeName(madeAt).constData(), QFile::encodeName(path).constData()) != 0)) {
            writeAll(2, "serve: cannot hand the socket over\n");
            return 2;
        }
        for (;;) {
            const int client = ::accept(fd, nullptr, nullptr);
            if (client >= 0)
                ::close(client);
        }
    }
    for (;;)
        ::pause();
}

QByteArray withID(QString text, const QJsonValue& id)
{
    const QByteArray idText = QJsonDocument(QJsonArray{ id }).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return text.toUtf8().replace("{id}", idText);
}

int mcp()
{
    logStart(QStringLiteral("mcp"));
    Script script;
    if (arguments.contains(QStringLiteral("--embedded"))) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un addr = address(socketArgument());
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
            writeAll(2, "mcp: cannot reach the daemon\n");
            return 3;
        }
    }
    const QJsonObject config = script.root().value(QStringLiteral("mcp")).toObject();
    if (config.contains(QStringLiteral("stderr")))
        writeAll(2, config.value(QStringLiteral("stderr")).toString().toUtf8());

    QByteArray deferred;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QByteArray bytes = QByteArray::fromStdString(line);
        log({ { "process", "mcp" }, { "line", QString::fromUtf8(bytes) } });
        const QJsonObject message = QJsonDocument::fromJson(bytes).object();
        if (!message.contains(QStringLiteral("id")))
            continue;
        const QJsonValue id = message.value(QStringLiteral("id"));
        const QString method = message.value(QStringLiteral("method")).toString();
        const QJsonObject params = message.value(QStringLiteral("params")).toObject();
        const QString key = method == u"tools/call" ? params.value(QStringLiteral("name")).toString() : method;
        QJsonObject answer = script.next(key);

        if (answer.isEmpty()) {
            if (method == u"initialize") {
                answer = { { "result",
                    QJsonObject{ { "protocolVersion", "2025-06-18" }, { "capabilities", QJsonObject{} } } } };
            } else if (method == u"tools/call") {
                answer = { { "text", "fake driver has no answer for " + key }, { "isError", true } };
            } else {
                answer = { { "error", QJsonObject{ { "code", -32601 }, { "message", "no such method" } } } };
            }
        }
        if (answer.contains(QStringLiteral("delayMs")))
            sleepMs(answer.value(QStringLiteral("delayMs")).toInt());
        if (answer.contains(QStringLiteral("writeFile"))) {
            const QJsonObject spec = answer.value(QStringLiteral("writeFile")).toObject();
            const QString path = params.value(QStringLiteral("arguments"))
                                     .toObject()
                                     .value(spec.value(QStringLiteral("pathArg")).toString())
                                     .toString();
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray::fromBase64(spec.value(QStringLiteral("base64")).toString().toLatin1()));
        }
        if (answer.contains(QStringLiteral("exit"))) {
            writeAll(2, answer.value(QStringLiteral("stderr")).toString().toUtf8());
            return answer.value(QStringLiteral("exit")).toInt();
        }
        if (answer.value(QStringLiteral("silent")).toBool())
            continue;

        QList<QByteArray> pieces;
        if (answer.contains(QStringLiteral("raw"))) {
            pieces << withID(answer.value(QStringLiteral("raw")).toString(), id);
        } else if (answer.contains(QStringLiteral("chunks"))) {
            for (const QJsonValue piece : answer.value(QStringLiteral("chunks")).toArray())
                pieces << withID(piece.toString(), id);
        } else {
            QJsonObject reply{ { "jsonrpc", "2.0" }, { "id", id } };
            if (answer.contains(QStringLiteral("error"))) {
                reply.insert(QStringLiteral("error"), answer.value(QStringLiteral("error")));
            } else if (answer.contains(QStringLiteral("result"))) {
                reply.insert(QStringLiteral("result"), answer.value(QStringLiteral("result")));
            } else {
                QJsonArray content;
                if (answer.contains(QStringLiteral("text")))
                    content.append(QJsonObject{ { "type", "text" }, { "text", answer.value(QStringLiteral("text")) } });
                for (const QJsonValue image : answer.value(QStringLiteral("images")).toArray())
                    content.append(QJsonObject{ { "type", "image" }, { "data", image }, { "mimeType", "image/png" } });
                QJsonObject result{ { "content", content } };
                if (answer.contains(QStringLiteral("structured")))
                    result.insert(QStringLiteral("structuredContent"), answer.value(QStringLiteral("structured")));
                if (answer.contains(QStringLiteral("isError")))
                    result.insert(QStringLiteral("isError"), answer.value(QStringLiteral("isError")));
                reply.insert(QStringLiteral("result"), result);
            }
            pieces << QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
        }
        if (answer.value(QStringLiteral("defer")).toBool()) {
            deferred += pieces.join();
            continue;
        }
        const int gap = answer.value(QStringLiteral("gapMs")).toInt(30);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                sleepMs(gap);
            writeAll(1, pieces.at(i));
        }
        if (!deferred.isEmpty())
            writeAll(1, std::exchange(deferred, {}));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!arguments.isEmpty() && arguments.first() == u"serve")
        return serve();
    if (!arguments.isEmpty() && arguments.first() == u"mcp")
        return mcp();
    writeAll(2, "usage: fake-cua-driver serve|mcp ...\n");
    return 64;
}
