#pragma once

#include "Core/JSONCoding.h"

#include <optional>

namespace corvane {

// The account's own settings. `ready` is the service's flag about them; it is read, kept and
// never sent back.
struct AccountSettings {
    std::optional<QString> sender_name;
    std::optional<QString> mailing_address;
    std::optional<bool> ready;
    std::optional<QString> reddit_username;

    static AccountSettings fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const AccountSettings&) const = default;
};

} // namespace corvane
