#pragma once

#include <QtGlobal>

namespace corvane {

// What a site's count for the day is made of. Only `posted` is known to have gone up.
struct DayCount {
    qint64 posted = 0; // in the post history, damaged records included
    qint64 mayBeUp = 0; // replies still in question whether they went up
    bool unknown = false; // posts that could not be counted at all may have used the whole day
    qint64 used = 0; // what the daily cap is held against

    bool allPosted() const { return mayBeUp == 0 && !unknown; }
};

} // namespace corvane
