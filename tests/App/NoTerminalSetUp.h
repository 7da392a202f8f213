#pragma once

#include "ModelRig.h"
#include "Posting/ClaudeSetup.h"
#include "Posting/PostingContext.h"
#include "PostingRelay.h"

#include <QTemporaryDir>
#include <memory>

namespace corvane::test {

// The screens' ports of posting with the real Claude Code set-up behind Set Up Claude, on a
// computer without `claude` and without any terminal program, where the installer fails at once:
// the set-up ends with the command for the user to run by hand. Every other call goes on to `to`.
// Made before the rig's model, which the set-up works on once it is made.
class NoTerminalSetUp : public PostingRelay {
public:
    NoTerminalSetUp(ModelRig& rig, std::shared_ptr<ScreensPosting> to);
    ~NoTerminalSetUp() override;

    void setUpClaude() override;

private:
    ClaudeDriver::Context context() const;

    ModelRig& m_rig;
    // The home folder without `claude`, and the PATH's only folder, without a terminal.
    QTemporaryDir m_home;
    QTemporaryDir m_bin;
    PostingContext m_posting;
    std::unique_ptr<ClaudeSetup> m_setup;
};

} // namespace corvane::test
