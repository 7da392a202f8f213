#pragma once

#include "Core/SiteNotice.h"

namespace corvane {

// The notices of a site's own limits that a run leaves, shown until the user dismisses them.
class SiteNotices {
public:
    virtual ~SiteNotices() = default;

    virtual void dismissNotice(const SiteNotice& notice) = 0;
};

} // namespace corvane
