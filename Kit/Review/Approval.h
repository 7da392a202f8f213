#pragma once

#include "Core/JSONCoding.h"

#include <QDateTime>
#include <QString>

namespace corvane {

// The user's approval of one exact reply text for one lead. If the draft changes afterwards the
// hash no longer matches and the approval no longer holds.
struct Approval {
    QString leadID;
    QString textHash; // sha256 of the approved text
    QDateTime approvedAt;
    QString via; // "server" when taken over from the web service; else the caller's channel ("app", "dialog", "qa")

    static Approval fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const Approval&) const = default;
};

size_t qHash(const Approval& approval, size_t seed = 0);

// SHA-256 of the text's UTF-8 bytes as 64 lower-case hex digits. The text is hashed exactly as
// given: no trimming, case folding or normalisation, so any edit voids an approval.
QString sha256(const QString& text);

} // namespace corvane
