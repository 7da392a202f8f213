#pragma once

#include "Core/JSONCoding.h"

#include <QList>
#include <optional>

namespace corvane {

// One posted reply of a product with the results the service attributes to it.
struct ReceiptRow {
    std::optional<QString> draft_id;
    std::optional<QString> place_key;
    std::optional<QString> channel;
    std::optional<QString> link;
    std::optional<QString> status;
    std::optional<QString> posted_url;
    std::optional<double> posted_at;
    std::optional<qint64> visitors;
    std::optional<qint64> signups;
    std::optional<double> spend_usd;

    static ReceiptRow fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const ReceiptRow&) const = default;
};

// The receipts of one product: a row per posted reply and the sums over them.
struct Receipts {
    struct Totals {
        std::optional<qint64> visitors;
        std::optional<qint64> signups;
        std::optional<double> spend_usd;

        static Totals fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
    };

    QList<ReceiptRow> rows;
    std::optional<Totals> totals;

    static Receipts fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
};

size_t qHash(const ReceiptRow& value, size_t seed = 0);

} // namespace corvane
