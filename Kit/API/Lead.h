#pragma once

#include "API/LeadStatus.h"
#include "API/Prediction.h"
#include "Core/JSONCoding.h"
#include "Core/Site.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace corvane {

// One person found for one of the user's products: the thread, who asked, the fit, the drafted
// reply with its forecast, the status, and the results tracked once the reply went out. Field
// names are the service's JSON keys. Times ending in `_at` are milliseconds since 1970, except
// `copied_at` and `Comment::checked_at`, which are carried as sent.
struct Lead {
    // The posted reply as the service last saw it in the thread.
    struct Comment {
        std::optional<QString> url;
        std::optional<qint64> replies;
        std::optional<qint64> score;
        std::optional<double> checked_at;
        std::optional<QString> username;
        std::optional<QString> interest;

        static Comment fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
        bool operator==(const Comment&) const = default;
    };

    QString id;
    std::optional<QString> product_id;
    std::optional<QString> source;
    std::optional<QString> kind;
    std::optional<QString> url;
    std::optional<QString> author;
    std::optional<QString> author_url;
    std::optional<QString> title;
    std::optional<QString> quote;
    std::optional<double> posted_at;
    std::optional<qint64> fit;
    std::optional<QString> fit_reason;
    std::optional<QString> status;
    std::optional<QString> reply_draft;
    std::optional<Prediction> prediction;
    std::optional<QString> link;
    std::optional<QString> link_kind;
    std::optional<qint64> clicks;
    std::optional<qint64> visitors;
    std::optional<qint64> signups;
    std::optional<double> sent_at;
    std::optional<double> created_at;
    std::optional<double> approved_at;
    std::optional<double> copied_at;
    std::optional<QString> posted_via;
    std::optional<Comment> comment;

    Lead() = default;
    // A lead built by hand (a test post); every other field absent.
    Lead(QString id, std::optional<QString> product_id, std::optional<QString> source, std::optional<QString> url,
        std::optional<QString> author, std::optional<QString> title, std::optional<QString> quote,
        std::optional<qint64> fit, std::optional<QString> status, std::optional<QString> reply_draft,
        std::optional<Prediction> prediction, std::optional<QString> link);

    static Lead fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const Lead&) const = default;

    // Status tests, exact and case-sensitive.
    bool isSent() const; // "sent", "replied" or "converted"
    bool isSkipped() const; // "skipped"
    bool isServerApproved() const; // "approved"
    bool isUndecided() const; // absent, "new" or "drafted"
    // The status when it is one the system knows; none when absent or any other text.
    std::optional<LeadStatus> knownStatus() const;
    bool hasStatus(LeadStatus wanted) const;

    std::optional<Site> site() const;
    // The title without a community prefix, a site suffix or a "title:" label; falls back to the
    // start of the quote, then to "Untitled thread".
    QString cleanTitle() const;
    std::optional<QString> subreddit() const;
    // The removal risk rounded half away from zero, and its level word.
    std::optional<qint64> risk() const;
    std::optional<QString> riskLevel() const;
    bool hasDraft() const;

    std::optional<QDateTime> createdDate() const;
    std::optional<QDateTime> postedDate() const;
    std::optional<QDateTime> sentDate() const;
};

size_t qHash(const Lead::Comment& value, size_t seed = 0);
size_t qHash(const Lead& value, size_t seed = 0);

// A time of the service (milliseconds since 1970) as a UTC date.
QDateTime dateFromMilliseconds(double milliseconds);

} // namespace corvane
