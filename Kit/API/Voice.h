#pragma once

#include "Core/JSONCoding.h"

#include <QList>
#include <optional>

namespace corvane {

// How the drafted replies of one product should sound. Every field is optional; an absent list
// differs from an empty one, and lists compare in order.
struct Voice {
    std::optional<QString> voice; // "i" or "we"; absent reads as "i"
    std::optional<QString> tone;
    std::optional<QList<QString>> dos;
    std::optional<QList<QString>> donts;
    std::optional<QList<QString>> phrases;
    std::optional<QList<QString>> examples;
    std::optional<QString> story;
    std::optional<QString> who;
    std::optional<QString> learned_from;
    std::optional<QString> x_handle;

    static Voice fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const Voice&) const = default;
};

// The service's answer about a product's voice: the voice, or none.
struct VoiceEnvelope {
    std::optional<Voice> voice;

    static VoiceEnvelope fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
};

} // namespace corvane
