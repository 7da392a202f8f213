#pragma once

#include <QCoroTask>

namespace corvane {

// A run that an earlier launch left unfinished, as the model's launch and refresh reach it.
// Posting's recovery implements it.
class RunRecovery {
public:
    virtual ~RunRecovery() = default;

    // Settles a run that an earlier launch left unfinished. Until it has, no run starts.
    virtual QCoro::Task<void> recoverInterruptedRun() = 0;
    // A refresh has loaded the account's leads and approvals again.
    virtual void refreshed() = 0;
};

} // namespace corvane
