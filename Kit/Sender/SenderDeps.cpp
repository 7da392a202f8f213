/*
 * Takes over what the posting engine cannot run without and leaves the rest at its declared
 * defaults.
 */
#include "Sender/SenderDeps.h"

namespace corvane {

// browserName reads the member because the parameter is already moved from, so browserLabel must
// stay declared before it.
SenderDeps::SenderDeps(std::shared_ptr<CorvaneAPI> api, std::shared_ptr<ApprovalStore> approvals,
    std::shared_ptr<SendLog> log, std::shared_ptr<NeedsYouStore> needsYou, QString proofDir, URLPolicy policy,
    Limits limits, QString browserLabel)
    : api(std::move(api))
    , approvals(std::move(approvals))
    , log(std::move(log))
    , needsYou(std::move(needsYou))
    , proofDir(std::move(proofDir))
    , policy(std::move(policy))
    , limits(std::move(limits))
    , browserLabel(std::move(browserLabel))
    , browserName(this->browserLabel)
{
}

} // namespace corvane
