#pragma once

#include "Core/JSONCoding.h"

#include <QList>
#include <optional>

namespace corvane {

// A personal message from the maker's team to the user, identified by `id`. `created_at` is in
// milliseconds since 1970.
struct FounderMessage {
    QString id;
    std::optional<QString> from_name;
    QString body;
    std::optional<QString> link_label;
    std::optional<QString> link_url;
    std::optional<double> created_at;
    std::optional<QString> reply;
    std::optional<double> replied_at;

    static FounderMessage fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const FounderMessage&) const = default;
};

// The wrapper the service sends the messages in; callers only ever see the list.
struct FounderMessages {
    std::optional<QList<FounderMessage>> messages;

    static FounderMessages fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
};

// Whether the account's address is confirmed. Only a present false means unconfirmed.
struct EmailCheck {
    std::optional<bool> verified;
    std::optional<QString> email;
    std::optional<double> credits_waiting;

    static EmailCheck fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const EmailCheck&) const = default;
};

} // namespace corvane
