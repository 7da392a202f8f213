#pragma once

// The engine's own: what one browser post carries from step to step. Shared by the two halves
// of a browser post and nothing else.
#include "Sender/Sender.h"

namespace corvane {

struct Sender::BrowserRoad {
    Lead lead;
    Site site;
    EventHandler onEvent;
    std::unique_ptr<SiteRecipe> recipe;
    QUrl threadURL;
    PageSnapshot page;
    PageRef box;
    std::optional<PageRef> pressed; // the post button, once it was (or may have been) pressed

    void event(SendPhase phase) const { onEvent({ lead.id, std::move(phase) }); }
};

} // namespace corvane
