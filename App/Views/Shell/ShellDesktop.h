#pragma once

#include "Platform/LauncherBadge.h"
#include "Platform/SystemDesktop.h"

#include <functional>

namespace corvane {

// The desktop as the model sees it, completed by the shell: the window to bring forward, the
// badge on the launcher, the look, and quitting through the application's own quit steps. The
// model is built before the window, so the shell attaches these once it has made them.
class ShellDesktop : public SystemDesktop {
public:
    explicit ShellDesktop(LauncherBadge badge);

    std::function<void()> onBringToFront;
    std::function<void(Appearance)> onAppearance;
    std::function<void()> onQuit;

    void bringToFront() override;
    void setBadge(int count) override;
    void setAppearance(Appearance appearance) override;
    void quit() override;

    const LauncherBadge& badge() const { return m_badge; }

private:
    LauncherBadge m_badge;
};

} // namespace corvane
