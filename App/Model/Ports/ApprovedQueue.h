#pragma once

#include "API/Lead.h"
#include "Core/DayCount.h"
#include "Core/Site.h"

#include <QList>

namespace corvane {

// The approved replies as the review counts them in its toasts, and as the tray, the menus and
// Claude's tools count what Send All takes. Worked out afresh at every call.
class ApprovedQueue {
public:
    virtual ~ApprovedQueue() = default;

    // Approved leads that a run may take, in order.
    virtual QList<Lead> sendableApproved() const = 0;
    // Those of them that may go right now (under the cap, no community hold).
    virtual QList<Lead> postableNow() const = 0;
    // What counts toward the site's daily cap today: its posts, and the replies that may be up
    // or could not be counted.
    virtual DayCount countToday(Site site) const = 0;
};

} // namespace corvane
