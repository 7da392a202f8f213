#pragma once

#include <QString>
#include <optional>

namespace corvane::BrowserTexts {

// The sentences of the browser sessions that depend on the desktop they run on, kept together.

// The browser would not let us work its tabs.
inline QString tabsRefused(const QString& app, const std::optional<QString>& reason)
{
    return QStringLiteral(
        "%1 didn't let Corvane use it: %2. Check that %1 lets Corvane control its tabs, then try again.")
        .arg(app, reason.value_or(QStringLiteral("no permission")));
}

// The browser would not open a window for us.
inline QString windowRefused(const QString& app, const std::optional<QString>& reason)
{
    return QStringLiteral("%1 didn't let Corvane open a window: %2. Check that %1 lets Corvane control its windows, "
                          "then try again.")
        .arg(app, reason.value_or(QStringLiteral("no permission")));
}

} // namespace corvane::BrowserTexts
