#pragma once

#include "API/Credits.h"
#include "Core/JSONCoding.h"

#include <QString>
#include <optional>

namespace corvane {

// One place where a search can look for people, identified by `id`.
struct Place {
    QString id;
    std::optional<QString> name;
    std::optional<QString> label;
    std::optional<bool> new_; // JSON key "new"

    Place() = default;
    explicit Place(QString id, std::optional<QString> name = std::nullopt);

    static Place fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const Place&) const = default;

    // The name shown for the place: `name` even when empty, else `label`, else the id.
    QString title() const;
};

// The places open to one product, with the service's own choice, the counts the user may ask
// for, the price of one person found and the account's credits.
struct SourcesInfo {
    struct Auto {
        std::optional<QList<QString>> pick;
        std::optional<QString> reason;

        static Auto fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
    };

    QList<Place> available;
    std::optional<Auto> auto_; // JSON key "auto"
    std::optional<QList<qint64>> max_choices;
    std::optional<double> cost;
    std::optional<Credits> credits;

    SourcesInfo() = default;
    SourcesInfo(QList<Place> available, std::optional<Auto> autoChoice, std::optional<double> cost,
        std::optional<Credits> credits);

    static SourcesInfo fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
};

size_t qHash(const Place& value, size_t seed = 0);

} // namespace corvane
