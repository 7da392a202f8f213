#pragma once

#include "API/Lead.h"
#include "Model/LeadMaps.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace corvane {

class ModelCore;
class ReviewQuery;

// Whether the lead's reply is too long to approve: an X reply whose X length is over 280. A lead
// of any other site, or of no site that can be told, is never too long.
bool tooLong(const Lead& lead);

// The review query's answer, worked out from the model in one pass: the lists and the counts that
// the review screen, the sidebar and the tray read. It is taken again only after one of the
// review inputs changed, so moving the selection or typing never works the lists out again.
//
// The lists point into `leads`, the model's leads as they were when the snapshot was taken: the
// model shares them rather than copying thousands of leads, and a later change of the model's
// leads leaves this copy as it was.
struct ReviewSnapshot {
    LeadsByProduct leads;
    // The review list under the filters, in review order, as ReviewQueue::list gives it.
    QList<const Lead*> list;
    // The approved leads of the product filter; empty while the skipped list is shown.
    QList<const Lead*> approved;
    // The ids of `list` followed by those of `approved`: what Next and Previous walk.
    QStringList order;
    // Leads waiting for review in the product filter (sources and days not applied).
    int waitingAll = 0;
    // Leads waiting for review over every product.
    int waitingEverywhere = 0;
    // Approved leads of the product filter, counted also while the skipped list is shown.
    int approvedCount = 0;
    // Approved leads of the product filter that this computer posts itself.
    int sendable = 0;
    // No refresh has finished yet and nothing is loaded.
    bool loading = false;

    static ReviewSnapshot take(const ModelCore& core, const ReviewQuery& query);

    // The lead with the focus id in the list or then the approved leads; else the first of them.
    std::optional<Lead> current(const std::optional<QString>& focus) const;
};

} // namespace corvane
