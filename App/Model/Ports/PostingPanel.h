#pragma once

#include "Core/Site.h"
#include "Sender/SendPhase.h"

#include <QString>

namespace corvane {

// The small floating panel that tells the user which thread a run is working on while it types
// into their browser. The screens provide it; the posting service only shows and hides it.
class PostingPanel {
public:
    virtual ~PostingPanel() = default;
    // Shows the panel with the lead the run is on and where that lead stands (the step being
    // worked, or posted, waiting, skipped, needing the user), making it on first use; a panel
    // already up only changes what it says. `browser` names the browser driven as a sentence does ("the Corvane
    // window", "Chromium").
    virtual void show(Site site, const QString& title, const SendPhase& phase, const QString& browser) = 0;
    // Takes it off the screen; nothing when it was never shown.
    virtual void hide() = 0;
};

} // namespace corvane
