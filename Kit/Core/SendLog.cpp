#include "Core/SendLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QByteArray contentHash(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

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

SendLog::SendLog(const QString& path, std::shared_ptr<StoreWatch> watch, const QDateTime& now)
    : m_box(path, {}, std::move(watch))
{
    QSet<QByteArray> counted;
    const StoreDamage& damage = m_box.damage();
    if (damage.found) {
        // Nothing in the file is from after its last write; without that time, now is the bound.
        count(damage, damage.fileTime.isValid() ? damage.fileTime : now);
        // The damaged file is the copy just kept aside, or still in place when no copy could be made.
        if (const std::optional<QByteArray> bytes = readFile(damage.aside.isEmpty() ? path : damage.aside))
            counted.insert(contentHash(*bytes));
    }
    countKeptAside(now, counted);
}

void SendLog::count(const StoreDamage& damage, const QDateTime& latest)
{
    if (damage.unknownLoss && (!m_unknownUntil || *m_unknownUntil < latest))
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

void SendLog::countKeptAside(const QDateTime& now, QSet<QByteArray>& counted)
{
    // The log itself holds only what could be read once a launch kept the damaged file aside, so
    // each launch reads those copies again. They are the user's: read, never moved or rewritten.
    // The caps count the posts of one day, and a copy last written before the day before
    // yesterday holds none of them, in any time zone, so older copies are not read at all.
    const QDateTime oldest = now.addDays(-2);
    const QFileInfo log(path());
    const QFileInfoList copies = log.absoluteDir().entryInfoList(
        { log.fileName() + QStringLiteral(".unreadable-*") }, QDir::Files, QDir::Time);
    for (const QFileInfo& copy : copies) {
        const QDateTime written = copy.lastModified();
        if (written < oldest)
            break; // newest first: the rest are older still
        const std::optional<QByteArray> bytes = readFile(copy.absoluteFilePath());
        // A copy made of a file that a later launch found still damaged is the same damage.
        if (!bytes || counted.contains(contentHash(*bytes)))
            continue;
        counted.insert(contentHash(*bytes));
        try {
            decodeJson<QList<SendRecord>>(parseJsonBytes(*bytes));
            continue;
        } catch (const Error&) {
        }
        StoreDamage damage;
        filebox_detail::Salvage<QList<SendRecord>>::from(*bytes, damage);
        count(damage, written);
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
