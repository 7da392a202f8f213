#pragma once

#include "Core/Cancellation.h"
#include "Model/ModelTypes.h"
#include "Model/Ports/AutoPosting.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

class PostingQueries;
struct PostingContext;

// Automatic posting: the one timer that starts a run by itself when fresh replies may go. It
// holds back while a cut-off run is settled and fires once that is done. A QObject only so that
// its wait can tell it is gone.
class AutoPost : public QObject, public AutoPosting {
public:
    struct Hooks {
        // Starts a send; its status line is not used.
        std::function<void(const HeldSend& send)> send;
        // A run of an earlier launch is still to be settled.
        std::function<bool()> recoveryPending;
    };

    AutoPost(const PostingContext& context, const PostingQueries& queries, Hooks hooks);
    ~AutoPost() override;

    void scheduleAutoPost(double seconds) override;
    void setAutoPost(bool on) override;
    // The cut-off run is settled: the check that waited for it comes `seconds` later.
    void recoveryDone(double seconds);

private:
    QCoro::Task<void> after(std::chrono::milliseconds wait, std::shared_ptr<CancellationToken> token);

    const PostingContext& m_context;
    const PostingQueries& m_queries;
    Hooks m_hooks;
    std::shared_ptr<CancellationToken> m_timer;
    // The timer fired while the recovery was pending.
    bool m_heldForRecovery = false;
};

} // namespace corvane
