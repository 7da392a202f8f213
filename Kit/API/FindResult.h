#pragma once

#include "API/Credits.h"
#include "API/Lead.h"

#include <QList>
#include <optional>

namespace corvane {

// The answer of a search for people: the product's leads as they now stand, how many people
// were found and charged for, and the outcome in each place searched.
struct FindResult {
    struct PlaceResult {
        QString id;
        std::optional<qint64> asked;
        std::optional<qint64> got;
        std::optional<QString> why;

        static PlaceResult fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
        bool operator==(const PlaceResult&) const = default;
    };

    QList<Lead> leads;
    std::optional<qint64> found;
    std::optional<double> charged;
    std::optional<QList<PlaceResult>> by_place;
    std::optional<Credits> credits;

    static FindResult fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
};

size_t qHash(const FindResult::PlaceResult& value, size_t seed = 0);

} // namespace corvane
