#pragma once

#include "Core/JSONCoding.h"

#include <optional>

namespace corvane {

// The pair of codes a device sign-in starts with: `device_code` is polled with and never shown,
// `user_code` is what the user confirms in the browser.
struct DeviceStart {
    QString device_code;
    QString user_code;
    QString verification_uri;
    QString verification_uri_complete;
    std::optional<qint64> interval;
    std::optional<qint64> expires_in;

    static DeviceStart fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const DeviceStart&) const = default;
};

// What every sign-in ends with: the device key and, when sent, the account's address.
struct DeviceToken {
    QString api_key;
    std::optional<QString> email;

    static DeviceToken fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
};

} // namespace corvane
