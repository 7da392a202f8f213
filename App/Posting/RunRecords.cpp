// Whether a run may start as far as its records go: the practice mode known, and the post
// history, the journal and the needs-you list kept on a disk with room for them.
#include "Posting/RunRecords.h"

#include "Core/DetachedTask.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Model/ModelTexts.h"
#include "Model/PostingState.h"
#include "Model/StillCurrent.h"
#include "Posting/PostingContext.h"
#include "Posting/PostingTexts.h"
#include "Sender/RunJournal.h"

#include <QFileInfo>
#include <cerrno>
#include <sys/statvfs.h>

namespace corvane {

namespace {

SendRefusal cannotRecordRefusal(const std::optional<FileWriteError>& error)
{
    return SendRefusal{ PostingTexts::cannotRecordBrief(error && error->diskFull()), RunRecords::cannotRecord(error) };
}

// Why a run cannot go: the first of its records (the post history, the journal, the holds that
// say which replies may already be up) that `onDisk` finds lacking on the disk, looking at each or
// writing it.
template <class OnDisk> std::optional<SendRefusal> unrecorded(const PostingContext& m, OnDisk onDisk)
{
    if (!onDisk(m.log()))
        return cannotRecordRefusal(m.log().failure());
    if (!onDisk(m.journal()))
        return cannotRecordRefusal(m.journal().failure());
    if (!onDisk(m.needsYouStore()))
        return cannotRecordRefusal(m.needsYouStore().failure());
    return std::nullopt;
}

// Besides the largest record written whole once more, a run's first records and proofs.
constexpr qint64 runRoom = 64 * 1024;
// How often a refusal for want of room is looked at again.
constexpr std::chrono::seconds recordsLookAgain{ 10 };

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

// The disk that holds `folder` has this many bytes free for the user; true as well when it does
// not say (a file system that reports no size).
bool roomFor(const QString& folder, qint64 bytes)
{
    struct statvfs disk { };
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0 || disk.f_blocks == 0)
        return true;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize) >= bytes;
}

} // namespace

RunRecords::RunRecords(const PostingContext& context)
    : m_context(context)
{
}

QString RunRecords::cannotRecord(const std::optional<FileWriteError>& error)
{
    return PostingTexts::cannotRecordRun(error && error->diskFull(), error ? error->errorDescription() : QString());
}

std::optional<SendRefusal> RunRecords::runRefusal() const
{
    if (std::optional<SendRefusal> practice = practiceRefusal())
        return practice;
    return recordRefusal();
}

std::optional<SendRefusal> RunRecords::practiceRefusal() const
{
    // Practice replies must never reach a real thread: with the mode unknown, only practice goes.
    if (m_context.inputs.preferences->testModeUnread() && !m_context.prefs().testMode)
        return SendRefusal{ PostingTexts::practiceUnknownBrief(), ModelTexts::testModeUnread() };
    return std::nullopt;
}

std::optional<SendRefusal> RunRecords::recordRefusal() const
{
    const PostingContext& m = m_context;
    // A record whose last write failed is not taken to go until one of its writes succeeds.
    if (std::optional<SendRefusal> refusal = unrecorded(m, [](const auto& store) { return store.saved(); }))
        return refusal;
    const qint64 largest = std::max(fileSize(m.log().path()), fileSize(m.needsYouStore().path()));
    if (!roomFor(m.supportDir(), largest + runRoom))
        return cannotRecordRefusal(FileWriteError{ QStringLiteral("write"), ENOSPC, m.log().path() });
    return std::nullopt;
}

void RunRecords::followRecords()
{
    runDetached(follow(), "Following the run's records");
}

QCoro::Task<void> RunRecords::follow()
{
    if (m_following)
        co_return;
    m_following = true;
    const StillCurrent still = StillCurrent(this);
    for (;;) {
        const std::optional<SendRefusal> refusal = recordRefusal();
        if (refusal != m_told) {
            m_told = refusal;
            m_context.posting().bumpLogVersion();
        }
        if (!refusal)
            break;
        try {
            co_await m_context.sleeper->sleep(recordsLookAgain);
        } catch (const CancelledError&) {
            // Looked at again all the same.
        }
        if (!still)
            co_return;
        if (!m_context.attached())
            break;
        // With room again, what memory holds is written now: the refusal ends once the disk
        // takes it, not at the next change of a record.
        const bool unsaved = unrecorded(m_context, [](const auto& store) { return store.saved(); }).has_value();
        if (unsaved && roomFor(m_context.supportDir(), runRoom))
            cannotRecordRun();
    }
    m_following = false;
}

bool RunRecords::runRecorded() const
{
    return m_context.log().saved() && m_context.needsYouStore().saved();
}

std::optional<QString> RunRecords::cannotRecordRun()
{
    // Written now, not trusted from an earlier write: the disk may have filled since.
    if (const std::optional<SendRefusal> refusal = unrecorded(m_context, [](auto& store) { return store.save(); }))
        return refusal->text;
    return std::nullopt;
}

} // namespace corvane
