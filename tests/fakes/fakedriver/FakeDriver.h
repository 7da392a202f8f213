#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

namespace corvane::test {

// The fake driver's script and log for one test: set the script, run the client, read what the
// fake received. Points the fake at them through its environment.
class FakeDriver {
public:
    FakeDriver()
    {
        qputenv("FAKE_DRIVER_SCRIPT", scriptPath().toUtf8());
        qputenv("FAKE_DRIVER_LOG", logPath().toUtf8());
        setScript("{}");
    }

    static QString binary() { return QStringLiteral(FAKE_DRIVER); }
    QString scriptPath() const { return m_dir.filePath(QStringLiteral("script.json")); }
    QString logPath() const { return m_dir.filePath(QStringLiteral("log.jsonl")); }

    void setScript(const QByteArray& json) const
    {
        QFile file(scriptPath());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(json);
    }
    void setScript(const QJsonObject& json) const { setScript(QJsonDocument(json).toJson(QJsonDocument::Compact)); }

    QList<QJsonObject> log() const
    {
        QList<QJsonObject> events;
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return events;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                events << QJsonDocument::fromJson(line).object();
        }
        return events;
    }
    // The lines the fake's MCP processes received, byte for byte.
    QList<QByteArray> lines() const
    {
        QList<QByteArray> out;
        for (const QJsonObject& event : log()) {
            if (event.contains(QStringLiteral("line")))
                out << event.value(QStringLiteral("line")).toString().toUtf8();
        }
        return out;
    }
    // The messages the fake received, parsed.
    QList<QJsonObject> messages() const
    {
        QList<QJsonObject> out;
        for (const QByteArray& line : lines())
            out << QJsonDocument::fromJson(line).object();
        return out;
    }
    // The start events of one kind of process ("serve" or "mcp").
    QList<QJsonObject> starts(const QString& process) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& event : log()) {
            if (event.value(QStringLiteral("process")) == process && event.contains(QStringLiteral("argv")))
                out << event;
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace corvane::test
