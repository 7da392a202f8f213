// The review actions' shared rules: when a decision may take back a reply, and how a failed
// write is told.
#include "Model/ReviewController.h"

#include "API/NetworkError.h"
#include "Core/NeedsYouStore.h"
#include "Model/Fetch.h"
#include "Model/ModelCore.h"
#include "Model/ModelStores.h"
#include "Model/ModelTexts.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewSync.h"
#include "Review/ApprovalStore.h"

namespace corvane {

// The core is the QObject parent and deletes this object. The query and the sync are held by
// reference, so both must outlive its use of them.
ReviewController::ReviewController(ModelCore& core, const ReviewQuery& query, ReviewSync& sync)
    : QObject(&core)
    , m_core(core)
    , m_query(query)
    , m_sync(sync)
{
}

ReviewController::~ReviewController() = default;

bool ReviewController::serverMode() const
{
    return m_core.stores().approvals().serverIsTruth();
}

std::optional<QString> ReviewController::whyPosted(const Lead& lead) const
{
    switch (m_query.posted(lead)) {
    case ReviewQuery::Posted::no:
        return std::nullopt;
    case ReviewQuery::Posted::posted:
        return ModelTexts::alreadyPosted();
    case ReviewQuery::Posted::beingPosted:
        return ModelTexts::beingPosted();
    case ReviewQuery::Posted::mayBeUp:
        return ModelTexts::mayBeUp();
    case ReviewQuery::Posted::heldUntilChecked:
        return ModelTexts::heldUntilChecked();
    }
    // Reached only by a value outside the listed cases. It counts as posted, so an unknown state
    // refuses the decision instead of allowing it.
    return ModelTexts::alreadyPosted();
}

// Besides answering, it shows the reason as a notice, so a caller that gets true has nothing more
// to tell. whyPosted gives the same reason silently, as confirmApproval needs.
bool ReviewController::refusedAsPosted(const Lead& lead)
{
    const std::optional<QString> why = whyPosted(lead);
    if (why)
        m_core.notices().say(*why);
    return why.has_value();
}

void ReviewController::sayFailed(const QString& couldNot, std::exception_ptr failure)
{
    // A known failure is told with its description. `couldNot` is joined to it without a
    // separator, so it has to bring its own spacing.
    if (!outcomeUnknown(failure)) {
        m_core.notices().say(couldNot + describe(failure), true, false);
        return;
    }
    // Only the service knows now; its leads show the user how the change stands.
    m_core.notices().say(ModelTexts::outcomeUnknown(), true, false);
    m_sync.refreshInBackground();
}

bool ReviewController::resolveNeedsYou(const NeedsYou& item)
{
    // Refused before anything is written: the open item is what makes ReviewQuery::posted answer
    // heldUntilChecked for its lead.
    if (item.kind == NeedsYou::Kind::interrupted)
        return false;
    m_core.stores().needsYouStore().resolve(item.id);
    // Follows the resolve, so that whoever reacts to the new log version reads the store with the
    // item already settled. The review query redraws on that version's signal.
    m_core.posting().bumpLogVersion();
    return true;
}

} // namespace corvane
