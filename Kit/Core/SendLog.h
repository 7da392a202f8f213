#pragma once

#include "Core/FileBox.h"
#include "Core/SendRecord.h"

#include <QList>
#include <QSet>

namespace corvane {

// The local history of replies that went out ("sent-log.json"), oldest first. Records are only
// ever appended; every query scans a copy of the whole list.
class SendLog {
public:
    // `now` bounds how far back copies of a damaged log kept beside it are read.
    SendLog(
        const QString& path, std::shared_ptr<StoreWatch> watch, const QDateTime& now = QDateTime::currentDateTimeUtc());

    QList<SendRecord> records() const;
    void add(const SendRecord& record);
    // Sets the note of the record with this id; a reply is recorded before the web service is
    // told, and only the telling can say whether it needs one.
    void setMessage(const QString& recordID, const std::optional<QString>& message);
    // A reply found already live in its thread after an interrupted run.
    void addFound(const QString& leadID, Site site, const QString& threadURL, const QString& title, const QString& text,
        const QDateTime& at, const QString& message);

    // Posted records on `site` at or after `since`, in stored order.
    QList<SendRecord> posted(Site site, const QDateTime& since) const;
    // The latest posted record on `site`, or on any site when it is absent.
    std::optional<SendRecord> lastPosted(std::optional<Site> site = std::nullopt) const;
    // Whether a reply to the lead is recorded as posted, in practice mode or for real: such a
    // lead is never sent again in that mode (a practice page is not the thread).
    bool hasPosted(const QString& leadID, bool testMode) const;
    // The ids of the leads with a posted record of that mode.
    QSet<QString> postedLeadIDs(bool testMode) const;
    // The latest record of the lead that has a proof screenshot, whatever its outcome.
    std::optional<SendRecord> proof(const QString& leadID) const;

    // Posts the file may have held but that could not be read, when the log was opened now or by
    // an earlier launch (whose copies of the damaged file, kept beside the log, are read again).
    // They are not records and are never shown; the caps count them, so a damaged log holds
    // posting back rather than letting it start the day again, also after a restart. The number
    // of such posts on `site` (or with no readable site) at or after `since`.
    qint64 unreadablePosts(Site site, const QDateTime& since) const;
    // Part of the file was not even readable as a list, so how many posts it held is unknown:
    // true when that part may hold posts made at or after `since`.
    bool unknownPostsSince(const QDateTime& since) const;

    const QString& path() const { return m_box.path(); }
    // The file holds every record that memory does.
    bool saved() const { return m_box.saved(); }
    // Writes the whole log again; true when the file holds it now.
    bool save() { return m_box.save(); }
    // Why the log could not be written, while it is not saved.
    std::optional<FileWriteError> failure() const { return m_box.failure(); }

private:
    struct UnreadablePost {
        std::optional<Site> site;
        QDateTime at;
    };

    // Counts what could not be read of a damaged file written last at `latest`.
    void count(const StoreDamage& damage, const QDateTime& latest);
    // Counts the copies of damaged logs that earlier launches kept beside this one, each copy
    // once, skipping `counted` (hashes of contents already counted).
    void countKeptAside(const QDateTime& now, QSet<QByteArray>& counted);

    FileBox<QList<SendRecord>> m_box;
    QList<UnreadablePost> m_unreadable;
    std::optional<QDateTime> m_unknownUntil;
};

} // namespace corvane
