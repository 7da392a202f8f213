#pragma once

#include "Core/NeedsYou.h"
#include "Model/ModelTypes.h"

#include <QString>
#include <optional>

namespace corvane {

// A run cut short by a quit, a crash or a power loss, as the screens and the send count reach it:
// Send refuses until it is settled, and its items carry the user's answers. Posting's recovery
// implements it.
class InterruptedRun {
public:
    virtual ~InterruptedRun() = default;

    // Why Send would refuse now whatever is ready: the cut-off run still to settle, or records of
    // a run that cannot be kept; none when it would not.
    virtual std::optional<SendRefusal> sendRefusal() const = 0;
    // The interrupted-run note's Continue: the rest of the cut-off run goes on.
    virtual void continueAfterInterruption() = 0;
    // The answers on the card of a reply that may have gone up: it did (It Posted), or it goes
    // again (Post Again).
    virtual void markPostedAfterInterruption(const NeedsYou& item) = 0;
    virtual void postAgainAfterInterruption(const NeedsYou& item) = 0;
    // The reply of the item's lead when it is loaded and not empty.
    virtual std::optional<QString> replyText(const NeedsYou& item) const = 0;
    // Copies the item's reply and opens its thread, to post it by hand.
    virtual void copyReplyAndOpen(const NeedsYou& item) = 0;
};

} // namespace corvane
