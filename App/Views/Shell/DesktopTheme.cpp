/*
 * Feeds the desktop preference into Theme by a function it can ask and a signal that makes it
 * follow a change; without a desktop the function is empty and nothing is connected.
 */
#include "Views/Shell/DesktopTheme.h"

#include "Views/Shell/DesktopAppearance.h"

namespace corvane {

namespace {

std::function<bool()> prefersDark(DesktopAppearance* desktop)
{
    if (!desktop)
        return {};
    return [desktop] { return desktop->preference() == DesktopAppearance::Preference::dark; };
}

} // namespace

DesktopTheme::DesktopTheme(DesktopAppearance* desktop, QObject* parent)
    : Theme(prefersDark(desktop), parent)
{
    if (desktop)
        connect(desktop, &DesktopAppearance::preferenceChanged, this, &Theme::followDesktop);
}

} // namespace corvane
