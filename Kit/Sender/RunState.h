#pragma once

#include "Core/JSONCoding.h"
#include "Core/Site.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace corvane {

// The posting run in progress, as the run journal keeps it on disk.
struct RunState {
    // The reply being posted at this moment: the one that may have gone out unrecorded when the
    // app was cut off.
    struct InFlight {
        QString leadID;
        Site site = Site::reddit;
        QString threadURL; // empty when the lead has no link
        QString title;
        QString text; // empty when the lead has no draft
        QDateTime at;

        static InFlight fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
        bool operator==(const InFlight&) const = default;
    };

    bool active = false;
    QString by = QStringLiteral("you");
    QDateTime startedAt;
    QList<QString> leadIDs;
    QList<QString> done; // each id at most once, in the order the attempts ended
    std::optional<InFlight> inFlight;
    // The journal could not be read when it was last opened: where its copy was kept (empty when
    // none could be made). Kept with the run until recovery takes it, so that a launch cut short
    // before then still knows the run's record was damaged.
    std::optional<QString> damagedCopy;

    static RunState fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const RunState&) const = default;
};

} // namespace corvane
