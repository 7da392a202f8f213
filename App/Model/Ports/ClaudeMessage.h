#pragma once

#include "Core/JSONCoding.h"

#include <QDateTime>
#include <QString>

namespace corvane {

// One note on the board between the user and Claude, kept in "Claude/messages.json"; the JSON
// keys are the field names.
struct ClaudeMessage {
    QString id; // a UUID's text
    QString from; // "you" or "claude"
    QString text;
    QDateTime at;
    bool readByClaude = false;

    static ClaudeMessage fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const ClaudeMessage&) const = default;
};

} // namespace corvane
