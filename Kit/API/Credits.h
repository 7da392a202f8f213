#pragma once

#include "Core/JSONCoding.h"

#include <optional>

namespace corvane {

// The service's metering of its work for the account: whether credits are counted and how many
// are left. A low balance matters only while `enabled` is true.
struct Credits {
    std::optional<bool> enabled;
    std::optional<double> balance;

    static Credits fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const Credits&) const = default;
};

} // namespace corvane
