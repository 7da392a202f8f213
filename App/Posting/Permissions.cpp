/*
 * Answers whether posting may operate the browser, and brings posting back to work once access
 * that was reported missing is there again. The answer rests on one setting, read afresh at each
 * call. Allowing access only starts the re-check hook; its access step closes the open item,
 * resets the driver and then replays a send held in the posting state.
 */
#include "Posting/Permissions.h"

#include "Core/DetachedTask.h"
#include "Core/NeedsYouStore.h"
#include "Core/Settings.h"
#include "Model/PostingState.h"
#include "Posting/PostingContext.h"
#include "Posting/SetupTexts.h"

namespace corvane {

namespace {

JSON::Object accessAnswer(bool trusted)
{
    return JSON::Object{ { QStringLiteral("accessibility"), trusted } };
}

} // namespace

Permissions::Permissions(const PostingContext& context, Hooks hooks)
    : m_context(context)
    , m_hooks(std::move(hooks))
{
}

bool Permissions::browserAccessAllowed() const
{
    // An unset switch counts as false, so access is allowed by default.
    return !m_context.settings->boolean(QStringLiteral("CVPretendNoMacAccess")).value_or(false);
}

bool Permissions::showsBrowserAccess() const
{
    return m_context.prefs().driverMode == DriverMode::embedded || !browserAccessAllowed();
}

void Permissions::allowBrowserAccess()
{
    // Always trusted here: no prompt and no settings pane, straight to the re-check.
    m_context.track(QStringLiteral("mac_access_prompted"), accessAnswer(true));
    if (m_hooks.recheckClaudeSignIn)
        runDetached(m_hooks.recheckClaudeSignIn(), "The Claude sign-in check");
}

void Permissions::allowScreenshots()
{
    m_context.say(SetupTexts::screenshotsAlreadyOn());
}

QCoro::Task<bool> Permissions::recheckBrowserAccess()
{
    bool open = false;
    for (const NeedsYou& item : m_context.needsYouStore().open())
        open = open || item.kind == NeedsYou::Kind::macAccess;
    // Without an open access item there is nothing to resume, and while access is still withheld
    // the item has to stay open.
    if (!open || !browserAccessAllowed())
        co_return false;
    m_context.needsYouStore().resolve(NeedsYou::Kind::macAccess, std::nullopt);
    m_context.posting().bumpLogVersion();
    if (m_hooks.resetDriver)
        co_await m_hooks.resetDriver();
    if (const std::optional<HeldSend> held = m_context.posting().pendingClaudeSend()) {
        // `held` is a copy, so the state can be cleared before the replay, and a later re-check
        // does not send it again.
        m_context.posting().setPendingClaudeSend(std::nullopt);
        m_context.say(SetupTexts::accessThanksSending());
        if (m_hooks.sendApproved)
            m_hooks.sendApproved(*held);
    } else {
        m_context.say(SetupTexts::accessThanksPressSend());
    }
    co_return true;
}

} // namespace corvane
