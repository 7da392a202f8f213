#pragma once

#include "Core/NeedsYou.h"

#include <QCoroTask>
#include <QString>

namespace corvane {

// Claude Code as the screens set it up: whether the program is there, its install and sign-in,
// the long-lived sign-in code, and a "needs you" item handed to Claude.
class ClaudeAccess {
public:
    virtual ~ClaudeAccess() = default;

    // Whether the claude program is found.
    virtual bool claudeInstalled() const = 0;
    // Installs Claude Code (or finds it installed) and goes on to its sign-in.
    virtual void setUpClaude() = 0;
    // The card's sign-in button: opens the terminal sign-in while a repair waits, else starts one.
    virtual void signInToClaude() = 0;
    // When the user comes back to the window: settles the waiting items about Claude and the
    // computer's permissions whose problem is gone, and resumes the send that waited for them.
    virtual QCoro::Task<void> recheckClaudeSignIn() = 0;
    // Copies a brief about the item for Claude and opens Claude's web page.
    virtual void askClaude(const NeedsYou& item) = 0;
    // A long-lived Claude sign-in code is saved.
    virtual bool hasClaudeLongCode() const = 0;
    // Saves the code; false when the Secret Service did not take it, and then none is kept.
    virtual QCoro::Task<bool> saveClaudeLongCode(QString code) = 0;
    // Removes the code; false when the Secret Service kept it, so the next launch would find it.
    virtual QCoro::Task<bool> removeClaudeLongCode() = 0;
};

} // namespace corvane
