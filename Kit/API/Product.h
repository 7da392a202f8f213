#pragma once

#include "Core/JSONCoding.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace corvane {

// One of the account's products, identified by `id`, with what the service learned about it.
struct Product {
    struct Profile {
        std::optional<QString> name;
        std::optional<QString> one_liner;
        std::optional<QString> audience;
        std::optional<QString> pain;
        std::optional<QString> price;
        std::optional<QString> category;
        std::optional<QList<QString>> keywords;
        std::optional<QList<QString>> competitors;

        static Profile fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
        bool operator==(const Profile&) const = default;
    };

    QString id;
    std::optional<QString> name;
    std::optional<QString> url;
    std::optional<QString> domain;
    std::optional<QString> site_slug;
    std::optional<double> created_at;
    std::optional<double> updated_at;
    std::optional<Profile> profile;

    static Product fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const Product&) const = default;

    // The name the product is shown by: its own name, else its domain, else its id. Only
    // emptiness counts; a name of blanks is a name.
    QString displayName() const;
};

// The answer to adding a product: the product as the service now holds it, and whether the
// account had it already.
struct ProductEnvelope {
    Product product;
    std::optional<bool> existing;

    static ProductEnvelope fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
};

size_t qHash(const Product::Profile& value, size_t seed = 0);
size_t qHash(const Product& value, size_t seed = 0);

} // namespace corvane
