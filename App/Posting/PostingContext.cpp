/*
 * Derives what posting's parts need from the prefs and inputs of the moment. Nothing is cached, so
 * callers ask again after a change.
 */
#include "Posting/PostingContext.h"

#include "Browser/URLPolicy.h"
#include "Model/PostingState.h"
#include "Posting/ClaudeDriver.h"

#include <QDir>

namespace corvane {

void PostingContext::sayUnlessSending(const QString& text) const
{
    if (!posting().isSending())
        say(text, !posting().sendHeldByLimit(), false);
}

URLPolicy PostingContext::urlPolicy() const
{
    return URLPolicy{ prefs().testMode, parts.practiceBase };
}

ClaudeDriver::Context PostingContext::claudeContext() const
{
    ClaudeDriver::Context context;
    context.home = QDir::homePath();
    context.settings = settings;
    context.keychain = keychain;
    context.clipboard = clipboard;
    context.sleeper = sleeper;
    context.desktop = desktop;
    // Prefs and the support folder come from the model's inputs, so without a model the policy and
    // script folder keep their defaults.
    if (attached()) {
        context.policy = urlPolicy();
        context.scriptDir = QDir(supportDir()).filePath(QStringLiteral("Claude/scripts"));
    }
    return context;
}

} // namespace corvane
