#pragma once

#include "API/Lead.h"

namespace corvane {

// One queued reply: the lead as the application knew it when the run started.
struct SendItem {
    Lead lead;
    bool operator==(const SendItem&) const = default;
};

inline size_t qHash(const SendItem& item, size_t seed = 0)
{
    return qHash(item.lead, seed);
}

} // namespace corvane
