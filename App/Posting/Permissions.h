#pragma once

#include "Model/ModelTypes.h"
#include "Model/Ports/BrowserAccess.h"

#include <QCoroTask>
#include <functional>

namespace corvane {

struct PostingContext;

// The desktop permissions posting needs. On Linux there is nothing to grant: the browser driver
// reads and operates the browser over its debugging channel and takes screenshots of the page
// itself, so every check reports allowed. The "CVPretendNoMacAccess" switch still makes the
// application behave as if access were missing, so the held-send path can be exercised.
class Permissions : public BrowserAccess {
public:
    struct Hooks {
        // Drops the browser driver so the next run starts it afresh.
        std::function<QCoro::Task<void>()> resetDriver;
        // Replays a held send (its status line is not used).
        std::function<void(const HeldSend&)> sendApproved;
        // The whole re-check when the user comes back (its first step is `recheckBrowserAccess`).
        std::function<QCoro::Task<void>()> recheckClaudeSignIn;
    };

    Permissions(const PostingContext& context, Hooks hooks);

    // False only under "CVPretendNoMacAccess": nothing else withholds access on Linux.
    bool browserAccessAllowed() const override;
    // The settings page shows its permission rows: for the embedded driver, or when pretending.
    bool showsBrowserAccess() const override;
    // Access is always granted here: notes the event and re-checks at once.
    void allowBrowserAccess() override;
    // Screenshots are always possible here: says so.
    void allowScreenshots();

    // The access step of the re-check when the user comes back: resolves open access items once
    // access is there, resets the driver and replays a held send. True when it applied (the
    // re-check ends there).
    QCoro::Task<bool> recheckBrowserAccess();

private:
    const PostingContext& m_context;
    Hooks m_hooks;
};

} // namespace corvane
