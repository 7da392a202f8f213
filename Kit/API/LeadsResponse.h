#pragma once

#include "API/Credits.h"
#include "API/Lead.h"

#include <QList>
#include <optional>

namespace corvane {

// The leads of one product, with the service's last search run, the account's credits and its
// tracking block.
struct LeadsResponse {
    struct LastRun {
        std::optional<QString> id;
        std::optional<double> at;
        std::optional<qint64> found;
        std::optional<qint64> read;

        static LastRun fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
    };

    struct Tracking {
        std::optional<bool> tag;
        std::optional<QString> reddit_username;

        static Tracking fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
    };

    QList<Lead> leads;
    std::optional<LastRun> last_run;
    std::optional<Credits> credits;
    std::optional<Tracking> tracking;

    static LeadsResponse fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
};

// One lead wrapped under "lead": the answer of a lead update and of a redraft.
struct LeadEnvelope {
    Lead lead;

    static LeadEnvelope fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
};

} // namespace corvane
