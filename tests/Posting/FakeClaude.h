#pragma once

// Puts the fake agent where the driver looks for `claude` and reads back what it recorded.

#include "Core/Sleeper.h"
#include "Posting/ClaudeDriver.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <functional>

namespace corvane::test {

// A deadline that passes once `ready` holds (say, once the agent has started working the page),
// and never before; without `ready` it never passes. A cancelled token (the child ended) ends the
// wait at once. Bound to ten seconds of looking so a broken test cannot hang.
class ReadySleeper : public Sleeper {
public:
    std::function<bool()> ready;
    QList<std::chrono::milliseconds> waits;

    QCoro::Task<void> sleep(std::chrono::milliseconds duration, const CancellationToken* token = nullptr) override
    {
        waits.append(duration);
        for (int look = 0; look < 1000; ++look) {
            if (token && token->isCancelled())
                throw CancelledError();
            if (ready && ready())
                co_return;
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        }
    }
};

class FakeClaude {
public:
    // Installs the fake as ~/.local/bin/claude in the current home folder.
    FakeClaude()
    {
        const QString bin = QDir::homePath() + QStringLiteral("/.local/bin");
        QDir().mkpath(bin);
        path = bin + QStringLiteral("/claude");
        QFile::remove(path);
        QFile::link(QStringLiteral(FAKE_CLAUDE_PATH), path);
        qputenv("FAKE_CLAUDE_RECORD", dir.filePath(QStringLiteral("record.jsonl")).toUtf8());
        qputenv("FAKE_CLAUDE_SCRIPT", dir.filePath(QStringLiteral("script.json")).toUtf8());
        qputenv("FAKE_CLAUDE_SIGNED_IN", signedInFile().toUtf8());
    }
    ~FakeClaude()
    {
        QFile::remove(path);
        qunsetenv("FAKE_CLAUDE_RECORD");
        qunsetenv("FAKE_CLAUDE_SCRIPT");
        qunsetenv("FAKE_CLAUDE_SIGNED_IN");
    }

    void script(const QJsonObject& modes)
    {
        QFile file(dir.filePath(QStringLiteral("script.json")));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(modes).toJson());
    }

    QList<QJsonObject> starts() const
    {
        QList<QJsonObject> result;
        QFile file(dir.filePath(QStringLiteral("record.jsonl")));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                result.append(QJsonDocument::fromJson(line).object());
        }
        return result;
    }

    // An environment for the children the code under test starts: `base` plus the fake's settings.
    QProcessEnvironment environment(QProcessEnvironment base) const
    {
        for (const char* name : { "FAKE_CLAUDE_RECORD", "FAKE_CLAUDE_SCRIPT", "FAKE_CLAUDE_SIGNED_IN" })
            base.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
        return base;
    }

    QString signedInFile() const { return dir.filePath(QStringLiteral("signed-in")); }
    QString file(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString path;
};

// A stream-json line: an assistant message calling one driver tool.
inline QString toolLine(const QString& tool, const QJsonObject& input = {})
{
    const QJsonObject block{ { QStringLiteral("type"), QStringLiteral("tool_use") },
        { QStringLiteral("name"), QStringLiteral("mcp__cua-driver__") + tool }, { QStringLiteral("input"), input } };
    const QJsonObject message{ { QStringLiteral("content"), QJsonArray{ block } } };
    return QString::fromUtf8(QJsonDocument(
        QJsonObject{ { QStringLiteral("type"), QStringLiteral("assistant") }, { QStringLiteral("message"), message } })
                                 .toJson(QJsonDocument::Compact));
}

// A stream-json line: the run's final result.
inline QString resultLine(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(
        QJsonObject{ { QStringLiteral("type"), QStringLiteral("result") }, { QStringLiteral("result"), text } })
                                 .toJson(QJsonDocument::Compact));
}

// Gone, or dead and only waiting for a parent to collect it.
inline bool processGone(qint64 pid)
{
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

} // namespace corvane::test
