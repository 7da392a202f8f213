#pragma once

#include "Core/NeedsYou.h"
#include "Model/ModelTypes.h"
#include "Model/Ports/ClaudeAccess.h"
#include "Posting/ClaudeDriver.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

struct PostingContext;
class Permissions;

// Brings Claude Code to a working state and then carries on with the send held for it: installs
// the agent, checks and repairs its sign-in (waiting while the user approves it in the browser),
// re-checks everything when the user comes back, and hands a "needs you" item to Claude as a
// brief, and keeps the long-lived sign-in code. Its observable flags live in the model's posting
// state (`claudeInstalling`, `claudeFixing`, `pendingClaudeSend`). Main thread; one install and
// one repair at a time. A QObject only so that the waits that outlive it can tell it is gone.
class ClaudeSetup : public QObject, public ClaudeAccess {
public:
    struct Hooks {
        // What the agent's runs read from around them.
        std::function<ClaudeDriver::Context()> context;
        // Starts a send (its status line is not used).
        std::function<void(const HeldSend&)> sendApproved;
        // Whether there are approved replies that a send could take now.
        std::function<bool()> hasSendable;
        // The access step of the re-check.
        Permissions* permissions = nullptr;
    };

    ClaudeSetup(const PostingContext& context, Hooks hooks);
    ~ClaudeSetup() override;

    bool claudeInstalled() const override;
    void setUpClaude() override;
    // Starts Claude's browser sign-in and waits (up to 100 polls 3 s apart) for it to succeed;
    // then replays `resume` unless posting is paused or a send runs.
    void fixClaudeSignIn(std::optional<HeldSend> resume);
    void signInToClaude() override;
    // The access step, then finishing a set-up whose program appeared, then a sign-in that came
    // back by other means.
    QCoro::Task<void> recheckClaudeSignIn() override;
    void askClaude(const NeedsYou& item) override;

    bool hasClaudeLongCode() const override;
    QCoro::Task<bool> saveClaudeLongCode(QString code) override;
    QCoro::Task<bool> removeClaudeLongCode() override;

private:
    void claudeSetupDone(std::optional<HeldSend> resume);
    QCoro::Task<void> runInstall(std::optional<HeldSend> resume);
    QCoro::Task<void> afterSetUp(std::optional<HeldSend> resume);
    QCoro::Task<void> waitForSignIn(std::optional<HeldSend> resume);
    bool hasOpen(NeedsYou::Kind kind) const;
    void resolveAll(NeedsYou::Kind kind);
    bool canResume() const;

    const PostingContext& m_context;
    Hooks m_hooks;
    std::optional<QDateTime> m_claudeFixStarted;
};

} // namespace corvane
