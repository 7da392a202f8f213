#pragma once

#include "Core/JSONCoding.h"
#include "Core/Site.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace corvane {

// A site's own refusal of a reply (a rate limit, a karma rule, a removed comment, a restricted
// account) explained in plain words: what happened, why sites do it and what to do. Kept in
// memory and shown as a card on the review screen.
struct SiteNotice {
    enum class Severity { info, slowDown, stop };

    Site site = Site::reddit;
    QString title;
    QString why;
    QString todo;
    Severity severity = Severity::info;
    QString seen; // the first 160 characters of the site's message, as received
    QDateTime at;

    // The site's raw value directly followed by the title.
    QString id() const;

    // The notice for a message the site showed at `at`, or none when no rule matches it.
    // `paceMinutes` is the current spacing for the site in whole minutes, none when under a minute.
    static std::optional<SiteNotice> explain(
        Site site, const QString& message, const QDateTime& at, std::optional<int> paceMinutes = std::nullopt);

    static SiteNotice fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;

    bool operator==(const SiteNotice&) const = default;
};

QString rawValue(SiteNotice::Severity severity);
std::optional<SiteNotice::Severity> severityFromRawValue(QStringView raw);

template <> struct JsonCoding<SiteNotice::Severity> {
    static SiteNotice::Severity decode(const QJsonValue& json, const QString& path);
    static QJsonValue encode(SiteNotice::Severity severity) { return rawValue(severity); }
};

} // namespace corvane
