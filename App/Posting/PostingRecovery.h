#pragma once

#include "Core/NeedsYou.h"
#include "Model/Ports/InterruptedRun.h"
#include "Model/Ports/RunRecovery.h"
#include "Sender/RunState.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

namespace corvane {

class AutoPost;
class PostingEngine;
class PostingQueries;
class RunRecords;
struct PostingContext;

// A run cut short by a quit, a crash or a power loss: the reply that was being posted is settled
// so that it can never go up twice, the user is told once, and the rest of the run goes on. It
// owns what the journal still owes (a run kept for records not yet on disk, a cut-off reply held
// while its hold could not be written) and the cut-off run itself. Also the buttons of an
// interrupted reply's card. A QObject only so that its waits can tell it is gone.
class PostingRecovery : public QObject, public RunRecovery, public InterruptedRun {
public:
    // Starts a send (by the resume, the card, the note); its one-line status.
    using Send = std::function<QString(const HeldSend& send)>;

    PostingRecovery(const PostingContext& context, const PostingQueries& queries, const RunRecords& records,
        PostingEngine& engine, AutoPost& autoPost, Send send);

    // Whether the run of an earlier launch is still to be settled: nothing may start a run (and
    // so overwrite the journal) before it is. Read from the journal once joined to the model.
    bool pending() const { return m_pending; }
    void attached();
    // The settling first, then the run's records.
    std::optional<SendRefusal> sendRefusal() const override;

    QCoro::Task<void> recoverInterruptedRun() override;
    void refreshed() override;
    // Whether the reply of the cut-off post is on its thread: true, false, or none when unknown.
    QCoro::Task<std::optional<bool>> checkInterruptedPost(RunState::InFlight inFlight);

    // A run begins with every record on disk: the journal owes nothing of the run before it.
    void runBegins();
    // A run ended: the journal lets go of it once the post history and the needs-you list hold
    // all of it.
    void runEnded();
    // A store was saved: pays what the journal owes once the records it waited for are on disk.
    void storeSaved();

    void continueAfterInterruption() override;
    void markPostedAfterInterruption(const NeedsYou& item) override;
    void postAgainAfterInterruption(const NeedsYou& item) override;
    std::optional<QString> replyText(const NeedsYou& item) const override;
    void copyReplyAndOpen(const NeedsYou& item) override;

private:
    // Settles the run the journal holds from an earlier launch; whom the rest goes out as, when
    // it goes on.
    QCoro::Task<std::optional<QString>> settleInterruptedRun();
    QCoro::Task<void> markSentQuietly(QString leadID);
    // Puts one hold for each approved reply that may have gone up in place of the hold that names
    // none (a damaged Needs you list), once every reply of the account has loaded.
    void askAboutLostHolds();
    QCoro::Task<void> markPostedLater(NeedsYou item);
    // Takes the interrupted-run note down once the item it asks about is settled or replaced.
    void noteFollowsItem();

    const PostingContext& m_context;
    const PostingQueries& m_queries;
    const RunRecords& m_records;
    PostingEngine& m_engine;
    AutoPost& m_autoPost;
    Send m_send;

    bool m_pending = false;
    // The run this launch found cut short, when its journal could be read: the replies it never
    // reached had no hold when it began, and the one it was posting is settled by the recovery.
    std::optional<RunState> m_cutOffRun;
    // The last run ended while the post history or the needs-you list held what its file lacked:
    // the journal keeps the run until both are saved.
    bool m_journalEndOwed = false;
    // The recovery held the cut-off reply back while the needs-you list could not be written: the
    // journal keeps naming the run until the list holds the hold, so that one of the two files
    // always does.
    bool m_journalTakeOwed = false;
    // The needs-you item the interrupted-run note asks the user to settle: the note goes with it.
    std::optional<QString> m_noteItem;
};

} // namespace corvane
