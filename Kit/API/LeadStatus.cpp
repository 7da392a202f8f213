/*
 * Keeps the text and the three flags of each lead status in one table, so a status is described by
 * a single row. Queries by status index that table, while the lookup by text walks it from the
 * top.
 */
#include "API/LeadStatus.h"

namespace corvane {

namespace {

struct StatusInfo {
    LeadStatus status;
    const char16_t* raw;
    bool sent;
    bool undecided;
    bool finished;
};

// Rows stand in the enum's order, since info() uses the enum value as the index: skipped is 3 and
// reads the fourth row. A new status needs its row at the same position.
constexpr StatusInfo statusTable[] = {
    { LeadStatus::new_, u"new", false, true, false },
    { LeadStatus::drafted, u"drafted", false, true, false },
    { LeadStatus::approved, u"approved", false, false, false },
    { LeadStatus::skipped, u"skipped", false, false, true },
    { LeadStatus::sent, u"sent", true, false, true },
    { LeadStatus::replied, u"replied", true, false, true },
    { LeadStatus::converted, u"converted", true, false, true },
    { LeadStatus::optedOut, u"opted_out", false, false, true },
};

const StatusInfo& info(LeadStatus status)
{
    return statusTable[static_cast<int>(status)];
}

} // namespace

QString rawValue(LeadStatus status)
{
    return QString::fromUtf16(info(status).raw);
}

std::optional<LeadStatus> leadStatusFromRawValue(QStringView raw)
{
    for (const StatusInfo& entry : statusTable) {
        if (raw == QStringView(entry.raw))
            return entry.status;
    }
    return std::nullopt;
}

bool isSent(LeadStatus status)
{
    return info(status).sent;
}

bool isUndecided(LeadStatus status)
{
    return info(status).undecided;
}

bool isFinished(LeadStatus status)
{
    return info(status).finished;
}

} // namespace corvane
