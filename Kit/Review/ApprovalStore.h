#pragma once

#include "API/Lead.h"
#include "Core/FileBox.h"
#include "Review/Approval.h"

#include <QList>
#include <QMap>
#include <mutex>
#include <optional>

namespace corvane {

// The user's approvals, by lead id ("approvals.json"), and the one question everyone asks: is
// this lead's current reply approved? While `serverIsTruth` is on (every launch starts so), the
// web service's "approved" status must agree as well.
class ApprovalStore {
public:
    ApprovalStore(const QString& path, std::shared_ptr<StoreWatch> watch);

    // In memory only. The application turns it off for the rest of the run when the web service
    // refuses a status change as a bad status; local approvals alone decide from then on.
    bool serverIsTruth() const;
    void setServerIsTruth(bool on);

    // Approves the lead's current draft; a draft that is empty or blank is not stored.
    void approve(const Lead& lead, const QString& via, const QDateTime& at);
    // Puts a saved approval back (undo), replacing any other for its lead.
    void restore(const Approval& approval);
    void revoke(const QString& leadID);
    std::optional<Approval> approval(const QString& leadID) const;

    bool isApproved(const Lead& lead) const;
    // The web service shows the lead approved but its draft changed since the local approval.
    bool needsReapproval(const Lead& lead) const;
    // Undecided leads whose local approval the web service does not know yet, in given order.
    QList<Lead> toPush(const QList<Lead>& leads) const;
    // Adopts the web service's approvals and drops those it no longer shows; returns the number
    // of approvals added or removed. Does nothing while `serverIsTruth` is off.
    int reconcile(const QList<Lead>& leads, const QDateTime& at);

    const QString& path() const { return m_box.path(); }

private:
    FileBox<QMap<QString, Approval>> m_box;
    // Guards only the switch; never held together with the box's lock.
    mutable std::mutex m_lock;
    bool m_serverIsTruth = true;
};

} // namespace corvane
