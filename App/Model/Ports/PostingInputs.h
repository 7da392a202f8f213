#pragma once

#include "Core/Clock.h"
#include "Core/Sleeper.h"
#include "Model/Ports/PostingEvents.h"

#include <QPointer>
#include <QString>
#include <memory>

namespace corvane {

class ApprovalStore;
class NeedsYouStore;
class PostingHost;
class PostingState;
class PreferencesState;
class RunJournal;
class SendLog;
class SiteTimers;
class StoreWatch;

// What posting orchestration works on, and nothing more: the stores it reads and writes, the
// preferences (read, and the few choices a send records), the posting state the screens show,
// the clock and the sleeper, the port of what it asks of the model and the object it reports
// its events on. The model lends the stores and outlives every run; the events object goes
// with the model, which is how posting tells that the model is gone.
struct PostingInputs {
    ApprovalStore* approvals = nullptr;
    SendLog* log = nullptr;
    NeedsYouStore* needsYou = nullptr;
    SiteTimers* siteTimers = nullptr;
    RunJournal* journal = nullptr;
    PreferencesState* preferences = nullptr;
    PostingState* state = nullptr;
    // The support folder: the proofs, the driver's files and Claude's folders are made in it.
    QString supportDir;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Sleeper> sleeper;
    // The watch the stores report to; the engine's proof screenshots report there too.
    std::shared_ptr<StoreWatch> storeWatch;
    std::shared_ptr<PostingHost> host;
    QPointer<PostingEvents> events;
};

} // namespace corvane
