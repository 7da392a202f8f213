#pragma once

#include <QString>
#include <optional>

namespace corvane {

// The statuses of a lead that the system gives meaning to, in the service's life cycle of a lead.
// The service's status is free text: a lead keeps the text it came with, so a status missing here
// is carried, compared and sent back as it came, and matches none of these.
enum class LeadStatus { new_, drafted, approved, skipped, sent, replied, converted, optedOut };

QString rawValue(LeadStatus status); // the service's text: "new", "drafted", ..., "opted_out"
// Exactly the eight raw values, case-sensitively and untrimmed.
std::optional<LeadStatus> leadStatusFromRawValue(QStringView raw);

// "sent", "replied" or "converted": the reply went out.
bool isSent(LeadStatus status);
// "new" or "drafted": nobody has decided yet.
bool isUndecided(LeadStatus status);
// Sent, skipped or opted out: never to review and never approvable.
bool isFinished(LeadStatus status);

} // namespace corvane
