#pragma once

#include "Browser/BrowserTabs.h"

#include <QString>
#include <optional>

namespace corvane::BrowserTexts {

// The sentences of the browser sessions that depend on the desktop they run on, kept together.

// A reason as the end of a sentence: the driver's hints mostly bring their own full stop.
inline QString sentence(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.endsWith(QLatin1Char('.')) || trimmed.endsWith(QLatin1Char('!')) || trimmed.endsWith(QLatin1Char('?')))
        return trimmed;
    return trimmed + QLatin1Char('.');
}

// The browser would not let us work its tabs. Advice about permission only where permission was
// what was missing; other causes say what they are.
inline QString tabsRefused(const QString& app, const std::optional<QString>& reason, BrowserTabsError::Cause cause)
{
    if (cause == BrowserTabsError::Cause::notAllowed) {
        return QStringLiteral("%1 didn't let Corvane use it: %2 Check that %1 lets Corvane control its tabs, then try "
                              "again.")
            .arg(app, sentence(reason.value_or(QStringLiteral("no permission"))));
    }
    if (!reason || reason->trimmed().isEmpty())
        return QStringLiteral("Corvane couldn't use its tab in %1.").arg(app);
    return QStringLiteral("Corvane couldn't use its tab in %1: %2").arg(app, sentence(*reason));
}

// The browser would not open a window for us.
inline QString windowRefused(const QString& app, const std::optional<QString>& reason, BrowserTabsError::Cause cause)
{
    if (cause == BrowserTabsError::Cause::notAllowed) {
        return QStringLiteral("%1 didn't let Corvane open a window: %2 Check that %1 lets Corvane control its "
                              "windows, then try again.")
            .arg(app, sentence(reason.value_or(QStringLiteral("no permission"))));
    }
    if (!reason || reason->trimmed().isEmpty())
        return QStringLiteral("Corvane couldn't open a window in %1.").arg(app);
    return QStringLiteral("Corvane couldn't open a window in %1: %2").arg(app, sentence(*reason));
}

// The window the session works in no longer holds its own tab (the user moved the tab to another
// window), so a read or a click there would land on someone else's page.
inline QString tabLeftItsWindow(const QString& app)
{
    return QStringLiteral("Corvane's own tab in %1 moved to another window, so Corvane stopped. It only works in its "
                          "own tab. Press Send again when you're done.")
        .arg(app);
}

// The session's own tab was closed under it.
inline QString tabGone(const QString& app)
{
    return QStringLiteral("Corvane's own tab in %1 was closed, so Corvane stopped. Press Send again to open a new one.")
        .arg(app);
}

} // namespace corvane::BrowserTexts
