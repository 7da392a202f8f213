#pragma once

namespace corvane {

// The access that lets posting click and type in the browser, as the settings and a "needs you"
// card show and ask for it.
class BrowserAccess {
public:
    virtual ~BrowserAccess() = default;

    // Whether the settings show the browser-access rows, and whether that access is there.
    virtual bool showsBrowserAccess() const = 0;
    virtual bool browserAccessAllowed() const = 0;
    // Asks for the access, then re-checks what waited for it.
    virtual void allowBrowserAccess() = 0;
};

} // namespace corvane
