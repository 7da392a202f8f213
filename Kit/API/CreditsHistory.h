/*
 * Declares the ledger and its rows, where a row can be compared and hashed and so can be a key in
 * a QSet or QHash.
 */
#pragma once

#include "Core/JSONCoding.h"

#include <QList>
#include <optional>

namespace corvane {

// The account's credit ledger, newest rows as the service orders them.
struct CreditsHistory {
    // A row has no identifier, so two rows with the same five values count as one in a set.
    struct Row {
        std::optional<double> at;
        std::optional<double> delta;
        std::optional<double> balance;
        std::optional<QString> product;
        std::optional<QString> what;

        static Row fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
        bool operator==(const Row&) const = default;
    };

    std::optional<double> balance;
    QList<Row> rows;

    static CreditsHistory fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
};

size_t qHash(const CreditsHistory::Row& value, size_t seed = 0);

} // namespace corvane
