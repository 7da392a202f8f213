#include "Posting/Permissions.h"

#include "Core/NeedsYouStore.h"
#include "Core/Settings.h"
#include "Model/AppModel.h"
#include "Posting/SetupTexts.h"

namespace corvane {

namespace {

JSON::Object accessAnswer(bool trusted)
{
    return JSON::Object{ { QStringLiteral("accessibility"), trusted } };
}

QCoro::Task<void> runDetached(std::function<QCoro::Task<void>()> work)
{
    if (work)
        co_await work();
}

} // namespace

Permissions::Permissions(AppModel& model, Hooks hooks)
    : m_model(model)
    , m_hooks(std::move(hooks))
{
}

bool Permissions::browserAccessMissing() const
{
    return m_model.services().settings->boolean(QStringLiteral("CVPretendNoMacAccess")).value_or(false);
}

bool Permissions::showsBrowserAccess() const
{
    return m_model.prefs().driverMode == DriverMode::embedded || browserAccessMissing();
}

void Permissions::allowBrowserAccess()
{
    // Always trusted here: no prompt and no settings pane, straight to the re-check.
    m_model.track(QStringLiteral("mac_access_prompted"), accessAnswer(true));
    runDetached(m_hooks.recheckClaudeSignIn);
}

void Permissions::allowScreenshots()
{
    m_model.say(SetupTexts::screenshotsAlreadyOn());
}

QCoro::Task<bool> Permissions::recheckBrowserAccess()
{
    bool open = false;
    for (const NeedsYou& item : m_model.needsYouStore().open())
        open = open || item.kind == NeedsYou::Kind::macAccess;
    if (!open || browserAccessMissing())
        co_return false;
    m_model.needsYouStore().resolve(NeedsYou::Kind::macAccess, std::nullopt);
    m_model.posting().bumpLogVersion();
    if (m_hooks.resetDriver)
        co_await m_hooks.resetDriver();
    if (const std::optional<HeldSend> held = m_model.posting().pendingClaudeSend()) {
        m_model.posting().setPendingClaudeSend(std::nullopt);
        m_model.say(SetupTexts::accessThanksSending());
        if (m_hooks.sendApproved)
            m_hooks.sendApproved(*held);
    } else {
        m_model.say(SetupTexts::accessThanksPressSend());
    }
    co_return true;
}

} // namespace corvane
