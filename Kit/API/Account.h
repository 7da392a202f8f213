#pragma once

#include "API/Credits.h"
#include "API/Product.h"

#include <QList>
#include <QMap>
#include <optional>

namespace corvane {

// Who is signed in, with the account's plan.
struct Me {
    struct Plan {
        std::optional<QString> status;
        std::optional<qint64> days_left;

        static Plan fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
        bool operator==(const Plan&) const = default;
    };

    QString id;
    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<Plan> plan;

    static Me fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const Me&) const = default;
};

// The account's overview: its products, plan, usage, credits and the price of each kind of work
// ("lead" is the price of one person found).
struct Desk {
    struct Plan {
        std::optional<QString> tier;
        std::optional<QString> status;
        std::optional<qint64> days_left;

        static Plan fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
    };

    struct Usage {
        std::optional<qint64> products;
        std::optional<double> ai_today_usd;
        std::optional<bool> ai_enabled;

        static Usage fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
    };

    QList<Product> products;
    std::optional<Plan> plan;
    std::optional<Usage> usage;
    std::optional<Credits> credits;
    std::optional<QMap<QString, double>> costs;

    static Desk fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
};

} // namespace corvane
