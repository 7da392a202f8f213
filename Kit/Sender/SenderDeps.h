#pragma once

#include "API/CorvaneAPI.h"
#include "Browser/URLPolicy.h"
#include "Core/Cancellation.h"
#include "Core/Clock.h"
#include "Core/Limits.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Core/SiteTimers.h"
#include "Core/Sleeper.h"
#include "Review/ApprovalStore.h"
#include "Sender/ClaudePost.h"
#include "Sender/RunJournal.h"

#include <functional>
#include <memory>

namespace corvane {

using BrainPost = std::function<QCoro::Task<ClaudePostResult>(ClaudePost)>;

// Everything the posting engine needs from the rest of the system. The stores are the
// application's own, shared with the engine; the optional functions are what only the
// application can do.
struct SenderDeps {
    std::shared_ptr<CorvaneAPI> api;
    std::shared_ptr<ApprovalStore> approvals;
    std::shared_ptr<SendLog> log;
    std::shared_ptr<NeedsYouStore> needsYou;
    QString proofDir;
    URLPolicy policy;
    Limits limits;
    QString browserLabel;
    // The posting browser as the step texts name it in a sentence; the label unless the
    // application names it otherwise.
    QString browserName;
    QString startedBy = QStringLiteral("you"); // "claude" marks posts as posted via Claude
    double settle = 1.2; // seconds for a page to settle after an action
    // Every pause of the engine; a stop cancels the run loop's waits through the token.
    std::shared_ptr<Sleeper> sleeper = std::make_shared<TimerSleeper>();
    BrainPost claudePost;
    BrainPost localPost;
    std::shared_ptr<RunJournal> journal;
    std::function<bool()> isOnline; // absent: online
    std::function<bool()> browserOpen; // absent: open
    std::function<void(Site, const QString&)> onSiteLimit;
    std::shared_ptr<SiteTimers> timers;
    // Hears of a proof screenshot that could not be written; without one, the record only names no
    // screenshot.
    std::shared_ptr<StoreWatch> storeWatch;
    // The engine's clock; tests move it along with their sleeper.
    std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();

    SenderDeps(std::shared_ptr<CorvaneAPI> api, std::shared_ptr<ApprovalStore> approvals, std::shared_ptr<SendLog> log,
        std::shared_ptr<NeedsYouStore> needsYou, QString proofDir, URLPolicy policy, Limits limits,
        QString browserLabel);
};

} // namespace corvane
