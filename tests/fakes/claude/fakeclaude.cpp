// fake-claude: the Claude Code agent as the tests see it.
//
//   fake-claude -p PROMPT --mcp-config FILE ...      a run ("run")
//   fake-claude auth status                          the sign-in status ("status")
//   fake-claude auth login                           the sign-in ("login")
//
// FAKE_CLAUDE_RECORD names a file that gets one JSON line per start:
//   {"mode", "argv", "cwd", "env": {NAME: VALUE}, "mcpConfig": CONTENT OF THE FILE, "pid", "pgid"}
// FAKE_CLAUDE_SCRIPT names a JSON file whose key "run", "status" or "login" says what that start
// does, in this order:
//   "signIn": true            creates the file FAKE_CLAUDE_SIGNED_IN (a sign-in that worked)
//   "stdout": [LINE, ...]     lines on standard output, each flushed on its own
//   "gapMs": N                a pause before each of those lines
//   "stderr": TEXT            text on standard error
//   "stderrBytes": N          that many bytes of "e" on standard error (all written before exit)
//   "child": PIDFILE          starts a child (in this process group) that sleeps for ever and
//                             writes its pid to PIDFILE
//   "ignoreTerm": true        ignores SIGTERM
//   "hang": true              never ends by itself
//   "exit": CODE              the exit status (0 by default)
// Without a script for the mode, "status" prints {"loggedIn": B}, B telling whether
// FAKE_CLAUDE_SIGNED_IN exists, and the others print nothing.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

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

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void record(const QString& mode, const QStringList& argv)
{
    const QString path = qEnvironmentVariable("FAKE_CLAUDE_RECORD");
    if (path.isEmpty())
        return;
    QJsonObject env;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : environment.keys())
        env.insert(key, environment.value(key));
    QString config;
    const qsizetype at = argv.indexOf(QStringLiteral("--mcp-config"));
    if (at >= 0 && at + 1 < argv.size())
        config = QString::fromUtf8(readFile(argv.at(at + 1)));
    const QJsonObject line{ { QStringLiteral("mode"), mode },
        { QStringLiteral("argv"), QJsonArray::fromStringList(argv) }, { QStringLiteral("cwd"), QDir::currentPath() },
        { QStringLiteral("env"), env }, { QStringLiteral("mcpConfig"), config },
        { QStringLiteral("pid"), static_cast<qint64>(::getpid()) },
        { QStringLiteral("pgid"), static_cast<qint64>(::getpgrp()) } };
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QString mode = QStringLiteral("run");
    if (args.size() >= 2 && args.at(0) == QLatin1String("auth"))
        mode = args.at(1) == QLatin1String("status") ? QStringLiteral("status") : QStringLiteral("login");
    record(mode, args);

    const QString signedInFile = qEnvironmentVariable("FAKE_CLAUDE_SIGNED_IN");
    const QJsonObject script
        = QJsonDocument::fromJson(readFile(qEnvironmentVariable("FAKE_CLAUDE_SCRIPT"))).object().value(mode).toObject();
    if (script.isEmpty() && mode == QLatin1String("status")) {
        const bool in = !signedInFile.isEmpty() && QFile::exists(signedInFile);
        writeAll(1, in ? "{\"loggedIn\": true}\n" : "{\"loggedIn\": false}\n");
        return 0;
    }

    if (script.value(QLatin1String("ignoreTerm")).toBool())
        std::signal(SIGTERM, SIG_IGN);
    if (script.value(QLatin1String("signIn")).toBool() && !signedInFile.isEmpty()) {
        QFile file(signedInFile);
        if (file.open(QIODevice::WriteOnly))
            file.write("yes");
    }
    const QString childPidFile = script.value(QLatin1String("child")).toString();
    if (!childPidFile.isEmpty()) {
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGTERM, SIG_DFL);
            for (;;)
                ::pause();
        }
        QFile file(childPidFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(child));
    }
    const int gap = script.value(QLatin1String("gapMs")).toInt();
    for (const QJsonValue& line : script.value(QLatin1String("stdout")).toArray()) {
        if (gap > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(gap));
        writeAll(1, line.toString().toUtf8() + '\n');
    }
    writeAll(2, script.value(QLatin1String("stderr")).toString().toUtf8());
    if (const int bytes = script.value(QLatin1String("stderrBytes")).toInt(); bytes > 0)
        writeAll(2, QByteArray(bytes, 'e'));
    if (script.value(QLatin1String("hang")).toBool()) {
        for (;;)
            ::pause();
    }
    return script.value(QLatin1String("exit")).toInt();
}
