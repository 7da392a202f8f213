#include "Core/SendLog.h"

#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// The first record found wins; a later one replaces it only when strictly later, so of several
// records with the same time the earliest stored one is kept.
template <class Pred> std::optional<SendRecord> latest(const QList<SendRecord>& records, Pred matches)
{
    const SendRecord* best = nullptr;
    for (const SendRecord& record : records) {
        if (matches(record) && (!best || record.at > best->at))
            best = &record;
    }
    return best ? std::optional(*best) : std::nullopt;
}

} // namespace

SendLog::SendLog(const QString& path)
    : m_box(path, {})
{
    const StoreDamage& damage = m_box.damage();
    if (!damage.found)
        return;
    // Nothing in the file is from after its last write; without that time, now is the bound.
    const QDateTime latest = damage.fileTime.isValid() ? damage.fileTime : QDateTime::currentDateTimeUtc();
    if (damage.unknownLoss)
        m_unknownUntil = latest;
    for (const QJsonValue& value : damage.dropped) {
        const QJsonObject record = value.toObject();
        // A record that says plainly it was not a post is no post; anything else may have been.
        const QJsonValue outcome = record.value(u"outcome");
        if (outcome.isString() && outcome.toString() != u"posted")
            continue;
        UnreadablePost post;
        post.site = siteFromRawValue(record.value(u"site").toString());
        const QJsonValue at = record.value(u"at");
        post.at = at.isDouble() && std::isfinite(at.toDouble()) ? dateFromReferenceSeconds(at.toDouble()) : latest;
        m_unreadable.append(post);
    }
}

qint64 SendLog::unreadablePosts(Site site, const QDateTime& since) const
{
    return std::count_if(m_unreadable.cbegin(), m_unreadable.cend(),
        [&](const UnreadablePost& post) { return (!post.site || post.site == site) && post.at >= since; });
}

bool SendLog::unknownPostsSince(const QDateTime& since) const
{
    return m_unknownUntil && *m_unknownUntil >= since;
}

QList<SendRecord> SendLog::records() const
{
    return m_box.value();
}

void SendLog::add(const SendRecord& record)
{
    m_box.update([&](QList<SendRecord>& records) { records.append(record); });
}

void SendLog::setMessage(const QString& recordID, const std::optional<QString>& message)
{
    m_box.update([&](QList<SendRecord>& records) {
        for (SendRecord& record : records)
            if (record.id == recordID)
                record.message = message;
    });
}

void SendLog::addFound(const QString& leadID, Site site, const QString& threadURL, const QString& title,
    const QString& text, const QDateTime& at, const QString& message)
{
    SendRecord record = SendRecord::made(SendRecord::Outcome::posted, leadID, site, threadURL, title, text, at);
    record.message = message;
    add(record);
}

QList<SendRecord> SendLog::posted(Site site, const QDateTime& since) const
{
    const qint64 sinceMs = since.toMSecsSinceEpoch();
    QList<SendRecord> result;
    // Held const: iterating the temporary directly would detach it and copy the whole log.
    const QList<SendRecord> records = m_box.value();
    for (const SendRecord& record : records) {
        if (record.site == site && record.outcome == SendRecord::Outcome::posted
            && record.at.toMSecsSinceEpoch() >= sinceMs)
            result.append(record);
    }
    return result;
}

std::optional<SendRecord> SendLog::lastPosted(std::optional<Site> site) const
{
    return latest(m_box.value(), [&](const SendRecord& record) {
        return record.outcome == SendRecord::Outcome::posted && (!site || record.site == *site);
    });
}

bool SendLog::hasPosted(const QString& leadID, bool testMode) const
{
    const QList<SendRecord> records = m_box.value();
    return std::any_of(records.begin(), records.end(), [&](const SendRecord& record) {
        return record.outcome == SendRecord::Outcome::posted && record.testMode == testMode && record.leadID == leadID;
    });
}

QSet<QString> SendLog::postedLeadIDs(bool testMode) const
{
    QSet<QString> ids;
    const QList<SendRecord> records = m_box.value();
    for (const SendRecord& record : records)
        if (record.outcome == SendRecord::Outcome::posted && record.testMode == testMode)
            ids.insert(record.leadID);
    return ids;
}

std::optional<SendRecord> SendLog::proof(const QString& leadID) const
{
    return latest(m_box.value(),
        [&](const SendRecord& record) { return record.leadID == leadID && record.proofPath.has_value(); });
}

} // namespace corvane
