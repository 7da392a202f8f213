#pragma once

#include "Core/JSONCoding.h"
#include "Core/Site.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace corvane {

// One reply that went out (or was tried), as kept in "sent-log.json".
struct SendRecord {
    enum class Outcome { posted, failed, needsYou, skipped };

    QString id = newID();
    QString leadID;
    std::optional<QString> productID;
    Site site = Site::reddit;
    QString threadURL;
    QString title;
    QString text;
    QDateTime at;
    Outcome outcome = Outcome::posted;
    std::optional<QString> message;
    std::optional<QString> proofPath; // only when the screenshot file existed when the record was made
    std::optional<QString> commentURL;
    bool testMode = false;
    std::optional<QString> browser;
    std::optional<QString> by; // "you", "claude", "auto", "qa"

    // A fresh random UUID in upper-case text form.
    static QString newID();
    // A new record of the reply `text` to the lead's thread, made `at`; every other field as by
    // default, for the caller to fill in.
    static SendRecord made(
        Outcome outcome, QString leadID, Site site, QString threadURL, QString title, QString text, QDateTime at);

    static SendRecord fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    // The same bytes as the one writer gives for toJson(), written directly: the send log holds
    // every reply ever sent and is rewritten whole after each one.
    void writeJson(QByteArray& out) const;
    bool operator==(const SendRecord&) const = default;
};

QString rawValue(SendRecord::Outcome outcome);
std::optional<SendRecord::Outcome> outcomeFromRawValue(QStringView raw);

size_t qHash(const SendRecord& record, size_t seed = 0);

template <> struct JsonCoding<SendRecord::Outcome> {
    static SendRecord::Outcome decode(const QJsonValue& json, const QString& path);
    static QJsonValue encode(SendRecord::Outcome outcome) { return rawValue(outcome); }
};

} // namespace corvane
