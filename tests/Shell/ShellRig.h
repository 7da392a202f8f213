#pragma once

#include "ModelRig.h"
#include "Views/Shell/Screens.h"
#include "Views/Shell/Shell.h"

#include <memory>

namespace corvane::test {

// The whole shell (window, menus, tray, launch and quit) around one model on the fake web service.
// The account has two products with leads in several states; `make()` builds the model and the
// shell, `signIn()` loads the account. Nothing here ends the test's event loop: `exits` counts the
// times the shell asked to.
struct ShellRig : ModelRig {
    ShellRig();
    ~ShellRig();

    // Builds the model and the shell (not yet shown).
    Shell& makeShell(Screens screens = Screens());
    // Stores a key and loads the account's products and leads.
    void signIn();
    // Runs the pending reloads of the window's parts.
    static void settleViews();

    Shell& shell() { return *m_shell; }
    // Closes the shell for good, as quitting does, while the model stays.
    void dropShell() { m_shell.reset(); }
    int exits = 0;

private:
    std::unique_ptr<Shell> m_shell;
};

} // namespace corvane::test
