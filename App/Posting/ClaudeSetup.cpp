/*
 * Takes a request to use Claude from a missing program through install, sign-in check and sign-in
 * repair to the held send or a closing message. The public calls test and set flags in the posting
 * state, then start detached coroutines that clear them, so a repeated request during a run does
 * not start a second one. The coroutines of that chain hold a StillCurrent across their waits and
 * leave the members alone once this object is gone. The send to carry on with travels by value as
 * `resume`, and whether it may go out is asked only at the end.
 */
#include "Posting/ClaudeSetup.h"

#include "Core/DetachedTask.h"
#include "Core/Keychain.h"
#include "Core/NeedsYouStore.h"
#include "Core/Telemetry.h"
#include "Model/Ports/Desktop.h"
#include "Model/PostingState.h"
#include "Model/SecretWrite.h"
#include "Model/StillCurrent.h"
#include "Posting/GroupedProcess.h"
#include "Posting/Permissions.h"
#include "Posting/PostingContext.h"
#include "Posting/SetupTexts.h"

#include <QClipboard>

namespace corvane {

using namespace std::chrono_literals;

namespace {

constexpr auto installLimit = 300s;
constexpr auto signInPoll = 3s;
// With 3 s pauses, 100 polls give the user about five minutes to approve, plus the time the checks
// themselves take.
constexpr int signInPolls = 100;
// An automatic run does not reopen Claude's sign-in more often than this.
constexpr qint64 autoRepairSpacing = 1800;

JSON::Object okProperty(bool ok)
{
    return JSON::Object{ { QStringLiteral("ok"), ok } };
}

JSON::Object byProperty(const QString& by)
{
    return JSON::Object{ { QStringLiteral("by"), by } };
}

// Tells what became of a command handed to a terminal. With no terminal to open, the command
// goes on the clipboard for the user's own terminal, and stays on the screen, whole, until they
// close it: a toast would cut it and be gone before it was typed.
void sayHanded(const PostingContext& m, const ClaudeDriver::Context& ctx, const ClaudeDriver::Handed& handed,
    const QString& opened, const QString& runByHand, const QString& notSaved)
{
    // Three outcomes: a terminal opened, a command is left to run by hand, or there is no command
    // at all and only the failure text can be shown.
    if (handed.opened) {
        m.say(opened);
    } else if (!handed.command.isEmpty()) {
        if (ctx.clipboard)
            ctx.clipboard->setText(handed.command);
        m.runByHand(runByHand, handed.command);
    } else {
        m.say(notSaved, true);
    }
}

} // namespace

ClaudeSetup::ClaudeSetup(const PostingContext& context, Hooks hooks)
    : m_context(context)
    , m_hooks(std::move(hooks))
{
}

ClaudeSetup::~ClaudeSetup() = default;

bool ClaudeSetup::claudeInstalled() const
{
    return ClaudeDriver::binary(m_hooks.context()).has_value();
}

bool ClaudeSetup::hasOpen(NeedsYou::Kind kind) const
{
    for (const NeedsYou& item : m_context.needsYouStore().open()) {
        if (item.kind == kind)
            return true;
    }
    return false;
}

// The store change and the log version bump belong together, as they do where afterSetUp() adds an
// item.
void ClaudeSetup::resolveAll(NeedsYou::Kind kind)
{
    m_context.needsYouStore().resolve(kind, std::nullopt);
    m_context.posting().bumpLogVersion();
}

// Asked after the waits rather than before them, because the user may pause posting or start
// another send while an install or sign-in is under way.
bool ClaudeSetup::canResume() const
{
    return !m_context.posting().paused() && !m_context.posting().isSending();
}

void ClaudeSetup::setUpClaude()
{
    if (m_context.posting().claudeInstalling())
        return;
    // Stored before anything is installed, so the choice stands even when the install fails.
    m_context.updatePrefs([](Prefs& prefs) { prefs.useClaude = true; });
    // A send already held takes precedence. Otherwise all approved replies are resumed on the
    // user's behalf, and with none of those `resume` stays empty and the chain ends in a message.
    std::optional<HeldSend> resume = m_context.posting().pendingClaudeSend();
    if (!resume && m_hooks.hasSendable && m_hooks.hasSendable())
        resume = HeldSend::allBy(QStringLiteral("you"));
    if (ClaudeDriver::binary(m_hooks.context())) {
        claudeSetupDone(resume);
        return;
    }
    // Set before the coroutine starts: the guard above and recheckClaudeSignIn() both read it.
    m_context.posting().setClaudeInstalling(true);
    m_context.track(QStringLiteral("claude_install_started"));
    m_context.say(SetupTexts::installingClaude());
    runDetached(runInstall(resume), "The Claude Code install");
}

QCoro::Task<void> ClaudeSetup::runInstall(std::optional<HeldSend> resume)
{
    const StillCurrent still = StillCurrent(this);
    const ClaudeDriver::Context ctx = m_hooks.context();
    std::optional<QString> error;
    if (!ClaudeDriver::binary(ctx))
        error = co_await ClaudeDriver::install(ctx, installLimit);
    if (!still)
        co_return;
    // Cleared before the result is looked at, so that after a failure the user can try again and
    // the re-check may finish the set-up.
    m_context.posting().setClaudeInstalling(false);
    m_context.track(QStringLiteral("claude_install_finished"), okProperty(!error));
    if (error) {
        if (const std::shared_ptr<Telemetry> telemetry = m_context.telemetry)
            telemetry->error(
                SetupTexts::installFailedReport(*error), QStringLiteral("ClaudeInstall"), QStringLiteral("setup"));
        // The held send and the set-up item stay: the re-check finishes the set-up once the
        // terminal has installed the program.
        sayHanded(m_context, ctx, ClaudeDriver::openInstallAndSignIn(ctx), SetupTexts::installOpenedTerminal(),
            SetupTexts::installRunByHand(), SetupTexts::installScriptNotSaved());
        co_return;
    }
    claudeSetupDone(resume);
}

// Reached from setUpClaude(), runInstall() and the re-check. `resume` is a copy, so clearing the
// pending send below does not lose it.
void ClaudeSetup::claudeSetupDone(std::optional<HeldSend> resume)
{
    resolveAll(NeedsYou::Kind::claudeSetup);
    m_context.posting().setPendingClaudeSend(std::nullopt);
    runDetached(afterSetUp(resume), "The Claude Code setup");
}

QCoro::Task<void> ClaudeSetup::afterSetUp(std::optional<HeldSend> resume)
{
    const StillCurrent still = StillCurrent(this);
    const ClaudeDriver::Context ctx = m_hooks.context();
    bool signedIn = false;
    // Comparing with true makes anything but a clear yes count as not signed in; so does a program
    // that cannot be found.
    if (ClaudeDriver::binary(ctx))
        signedIn = co_await ClaudeDriver::isSignedIn(ctx) == true;
    if (!still)
        co_return;
    if (signedIn) {
        if (resume && canResume())
            m_hooks.sendApproved(*resume);
        else
            m_context.say(SetupTexts::claudeReady());
        co_return;
    }
    // Added before the repair starts, because fixClaudeSignIn() may return without doing anything,
    // and then this item is what still tells the user.
    m_context.needsYouStore().add(
        NeedsYou::aboutClaude(NeedsYou::ClaudeTrouble::signIn, SetupTexts::claudeInstalledSignIn(), m_context.now()));
    m_context.posting().bumpLogVersion();
    fixClaudeSignIn(resume);
}

void ClaudeSetup::fixClaudeSignIn(std::optional<HeldSend> resume)
{
    if (m_context.posting().claudeFixing())
        return;
    const QDateTime now = m_context.now();
    // Only automatic runs are held back: one that comes 1000 s after the last repair began returns
    // here, one after 1800 s goes on. A request by the user, or one without a send, passes at any
    // time.
    if (resume && resume->by == QLatin1String("auto") && m_claudeFixStarted
        && m_claudeFixStarted->secsTo(now) < autoRepairSpacing)
        return;
    m_context.posting().setClaudeFixing(true);
    // Noted for the user's repairs too, so one of those also delays the next automatic one.
    m_claudeFixStarted = now;
    m_context.track(
        QStringLiteral("claude_signin_fix_started"), byProperty(resume ? resume->by : QStringLiteral("you")));
    m_context.say(SetupTexts::approveClaude());
    runDetached(waitForSignIn(resume), "The wait for the Claude sign-in");
}

QCoro::Task<void> ClaudeSetup::waitForSignIn(std::optional<HeldSend> resume)
{
    const StillCurrent still = StillCurrent(this);
    const ClaudeDriver::Context ctx = m_hooks.context();
    // May be null. The loop polls regardless, since it asks for the sign-in state and not for this
    // process's result.
    std::unique_ptr<GroupedProcess> signIn = co_await ClaudeDriver::startSignIn(ctx);
    bool success = false;
    for (int poll = 0; poll < signInPolls && !success; ++poll) {
        try {
            co_await ctx.sleeper->sleep(signInPoll);
        } catch (const CancelledError&) {
            // A cut pause only makes this look come sooner.
        }
        // Leaving here destroys `signIn`, whose destructor kills a group that is still running.
        if (!still)
            co_return;
        if (ClaudeDriver::binary(ctx))
            success = co_await ClaudeDriver::isSignedIn(ctx) == true;
        if (!still)
            co_return;
    }
    // Needed after success as well as after the last poll, as the helper may outlive the approval.
    // The group gets SIGTERM now and SIGKILL after a grace period; nothing waits for it.
    if (signIn && signIn->running())
        signIn->terminateGroup();
    signIn.reset();

    // Cleared before the send below, so whatever that starts sees the repair as over.
    m_context.posting().setClaudeFixing(false);
    m_context.track(QStringLiteral("claude_signin_fix_finished"), okProperty(success));
    if (!success) {
        m_context.say(SetupTexts::claudeStillNeedsSignIn());
        co_return;
    }
    resolveAll(NeedsYou::Kind::claude);
    if (resume && canResume()) {
        m_context.say(SetupTexts::claudeSignedInSending());
        m_hooks.sendApproved(*resume);
    } else {
        m_context.say(SetupTexts::claudeSignedInPressSend());
    }
}

void ClaudeSetup::signInToClaude()
{
    // A repair is already waiting, so only another way to sign in is offered. waitForSignIn()
    // keeps polling and can notice a sign-in completed there.
    if (m_context.posting().claudeFixing()) {
        const ClaudeDriver::Context ctx = m_hooks.context();
        sayHanded(m_context, ctx, ClaudeDriver::openSignIn(ctx), SetupTexts::signInInWindow(),
            SetupTexts::signInRunByHand(), SetupTexts::signInScriptNotSaved());
        return;
    }
    fixClaudeSignIn(m_hooks.hasSendable && m_hooks.hasSendable() ? std::optional(HeldSend::allBy(QStringLiteral("you")))
                                                                 : std::nullopt);
}

QCoro::Task<void> ClaudeSetup::recheckClaudeSignIn()
{
    const StillCurrent still = StillCurrent(this);
    // True ends this pass before Claude is looked at. Without a permissions object the step is
    // skipped.
    if (m_hooks.permissions && co_await m_hooks.permissions->recheckBrowserAccess())
        co_return;
    if (!still)
        co_return;
    const ClaudeDriver::Context ctx = m_hooks.context();
    // While an install runs, runInstall() finishes the set-up itself; doing it here too would
    // start afterSetUp() twice.
    if (!m_context.posting().claudeInstalling() && hasOpen(NeedsYou::Kind::claudeSetup) && ClaudeDriver::binary(ctx)) {
        claudeSetupDone(m_context.posting().pendingClaudeSend());
        co_return;
    }
    // Without an open item about Claude there is nothing to clear, so the sign-in is not queried.
    if (!hasOpen(NeedsYou::Kind::claude) || !ClaudeDriver::binary(ctx))
        co_return;
    const bool signedIn = co_await ClaudeDriver::isSignedIn(ctx) == true;
    if (!still || !signedIn)
        co_return;
    resolveAll(NeedsYou::Kind::claude);
    // Unlike waitForSignIn(), this path holds no send to resume, so it leaves sending to the user.
    m_context.say(SetupTexts::claudeSignedInPressSend());
}

void ClaudeSetup::askClaude(const NeedsYou& item)
{
    // The brief goes on the clipboard before the page opens, so it is ready to paste there.
    if (QClipboard* clipboard = m_context.clipboard) {
        clipboard->clear();
        clipboard->setText(item.claudeBrief(SetupTexts::briefAppName()));
    }
    if (const std::shared_ptr<Desktop> desktop = m_context.desktop)
        desktop->openUrl(QUrl(SetupTexts::claudeNewChat()));
    m_context.say(SetupTexts::briefCopied());
}

// ---- The long-lived sign-in code ----

bool ClaudeSetup::hasClaudeLongCode() const
{
    return ClaudeDriver::longCode(m_hooks.context()).has_value();
}

QCoro::Task<bool> ClaudeSetup::saveClaudeLongCode(QString code)
{
    // Kept in a local so that nothing of this object is read after the wait.
    const std::shared_ptr<Keychain> keychain = m_context.keychain;
    const bool stored = co_await storeSecret(keychain, code, ClaudeDriver::longCodeAccount());
    // A code only this run would know is not kept: the user is told it was not saved.
    if (!stored)
        keychain->set(std::nullopt, ClaudeDriver::longCodeAccount());
    co_return stored;
}

QCoro::Task<bool> ClaudeSetup::removeClaudeLongCode()
{
    // Storing no value under the account is how the code is removed.
    co_return co_await storeSecret(m_context.keychain, std::nullopt, ClaudeDriver::longCodeAccount());
}

} // namespace corvane
