/*
 * Passes the model's desktop requests to the shell's callbacks; without one, raising and
 * appearance requests do nothing, while quitting falls back to SystemDesktop::quit().
 */
#include "Views/Shell/ShellDesktop.h"

namespace corvane {

ShellDesktop::ShellDesktop(LauncherBadge badge)
    : m_badge(std::move(badge))
{
}

void ShellDesktop::bringToFront()
{
    if (onBringToFront)
        onBringToFront();
}

void ShellDesktop::setBadge(int count)
{
    m_badge.set(count);
}

void ShellDesktop::setAppearance(Appearance appearance)
{
    if (onAppearance)
        onAppearance(appearance);
}

void ShellDesktop::quit()
{
    if (onQuit)
        onQuit();
    else
        SystemDesktop::quit();
}

} // namespace corvane
