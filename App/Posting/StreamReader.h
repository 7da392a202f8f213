#pragma once

#include "Core/Site.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

namespace corvane {

// Reads what the agent prints in its stream-json output format, one JSON object per line, while
// a posting run goes on: keeps the final result, the assistant's text blocks and every line for
// the run log, and turns each browser tool the agent calls into a short progress text for the
// user. `feed` may be called from any thread; the lock is never held while a line is handled.
class StreamReader {
public:
    using Progress = std::function<void(const QString&)>;

    StreamReader(Site site, Progress onProgress);

    // One chunk of standard output; handles every complete line it brings. Bytes after the last
    // line feed wait for the rest of their line and are never handled on their own.
    void feed(const QByteArray& data);

    // Text of the latest "result" event, if one came.
    std::optional<QString> result() const;
    // Text blocks of assistant messages, in order of arrival.
    QStringList texts() const;
    // Every line received, each followed by a line feed.
    QString raw() const;
    // The answer of the run: the result when one came, else the texts joined by line feeds.
    QString answer() const;
    // Whether the agent called any tool so far.
    bool acted() const;

    // The progress text for one tool call, or none. `tool` may carry the driver's prefix.
    static std::optional<QString> describe(const QString& tool, const QJsonObject& input, Site site);

private:
    void handle(const QByteArray& line);

    mutable std::mutex m_lock; // guards m_buffer, m_texts, m_result, m_raw, m_acted
    QByteArray m_buffer;
    QStringList m_texts;
    std::optional<QString> m_result;
    QString m_raw;
    bool m_acted = false;
    const Site m_site;
    const Progress m_onProgress;
    QString m_last; // the progress text reported last; touched only by the thread handling a line
};

} // namespace corvane
