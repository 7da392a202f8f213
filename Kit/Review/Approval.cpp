/*
 * Converts approvals to and from JSON and computes the hashes used with them. Reader and writer
 * must keep the same four keys, or saved approvals no longer load as written.
 */
#include "Review/Approval.h"

#include <QCryptographicHash>
#include <QHashFunctions>

namespace corvane {

Approval Approval::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.get<QString>(u"leadID"), r.get<QString>(u"textHash"), r.get<QDateTime>(u"approvedAt"),
        r.get<QString>(u"via") };
}

QJsonValue Approval::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("leadID"), leadID)
        .put(QStringLiteral("textHash"), textHash)
        .put(QStringLiteral("approvedAt"), approvedAt)
        .put(QStringLiteral("via"), via);
}

size_t qHash(const Approval& approval, size_t seed)
{
    // Covers the same four fields that operator== compares, so equal approvals have equal hashes.
    return qHashMulti(seed, approval.leadID, approval.textHash, approval.approvedAt, approval.via);
}

QString sha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace corvane
