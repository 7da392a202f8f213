/*
 * Puts a real `ClaudeSetup` behind `setUpClaude()` and leaves the other calls to `PostingRelay`.
 * The set-up learns its surroundings through the `context` hook, which describes a home folder and
 * a PATH that are both temporary folders of this object.
 */
#include "NoTerminalSetUp.h"

#include <QDir>

namespace corvane::test {

NoTerminalSetUp::NoTerminalSetUp(ModelRig& rig, std::shared_ptr<ScreensPosting> to)
    : PostingRelay(std::move(to))
    , m_rig(rig)
{
    m_posting.settings = rig.settings;
    m_posting.keychain = rig.keychain;
    m_posting.telemetry = rig.telemetry;
    m_posting.desktop = rig.desktop;
    m_posting.clipboard = rig.services.clipboard;
    ClaudeSetup::Hooks hooks;
    hooks.context = [this] { return context(); };
    hooks.sendApproved = [](const HeldSend&) {};
    m_setup = std::make_unique<ClaudeSetup>(m_posting, hooks);
}

NoTerminalSetUp::~NoTerminalSetUp() = default;

void NoTerminalSetUp::setUpClaude()
{
    // This object is made before the rig's model, so the model's inputs can't be taken in the
    // constructor. They are fetched here while none are attached, and `make()` must have run by
    // then.
    if (!m_posting.attached())
        m_posting.inputs = m_rig.model().postingInputs();
    m_setup->setUpClaude();
}

ClaudeDriver::Context NoTerminalSetUp::context() const
{
    ClaudeDriver::Context ctx;
    ctx.home = m_home.path();
    ctx.settings = m_rig.settings;
    ctx.keychain = m_rig.keychain;
    ctx.clipboard = m_rig.services.clipboard;
    ctx.scriptDir = QDir(m_home.path()).filePath(QStringLiteral("scripts"));
    ctx.desktop = m_rig.desktop;
    // No desktop named, no $TERMINAL, and nothing to run on the PATH.
    ctx.environment = QProcessEnvironment();
    ctx.environment.insert(QStringLiteral("HOME"), m_home.path());
    ctx.environment.insert(QStringLiteral("PATH"), m_bin.path());
    ctx.installCommand = QStringLiteral("exit 4");
    return ctx;
}

} // namespace corvane::test
