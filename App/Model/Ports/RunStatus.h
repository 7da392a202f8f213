#pragma once

#include "API/Lead.h"
#include "Core/NeedsYou.h"
#include "Core/Site.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace corvane {

// One line about how posting stands, and whether posting can go on (false when something stops
// it).
struct PostingStatus {
    QString text;
    bool ok = false;
    bool operator==(const PostingStatus&) const = default;
};

// How posting stands and what a run would do, as the screens, Claude's tools and the send count
// show it. Worked out afresh at every call; nothing here changes anything.
class RunStatus {
public:
    virtual ~RunStatus() = default;

    // How posting stands, for the sidebar.
    virtual PostingStatus postingStatus() const = 0;
    // Why leads of the last run were not posted, or none.
    virtual std::optional<QString> runSkipSummary() const = 0;
    // "about <N> minutes" when the site's learned pace is slower than its spacing, else none.
    virtual std::optional<QString> paceNote(Site site) const = 0;
    // The open items the user should look at, one per lead, in store order.
    virtual QList<NeedsYou> needsYou() const = 0;
    // The leads a run started now would post (of one product, or of all), in the order it would
    // take them: the sendable ones that neither the room left under a daily cap, nor the
    // one-reply-per-community rule (also between replies of the run itself), nor a check every
    // post of them fails holds back. The send takes its replies from this; every count of what
    // Send would post reads it.
    virtual QList<Lead> sendTries(const std::optional<QString>& product) const = 0;
    // When the clock alone next changes what `sendTries` answers (a new day, a community's wait
    // ending); none when it never does.
    virtual std::optional<QDateTime> triesChangeAt() const = 0;
    // Why an approved lead that this computer posts will not go with the next Send of `product`
    // (all products for none), or none.
    virtual std::optional<QString> heldReason(const Lead& lead, const std::optional<QString>& product) const = 0;
};

} // namespace corvane
