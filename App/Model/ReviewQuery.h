#pragma once

#include "API/Lead.h"
#include "API/Product.h"
#include "Core/Site.h"
#include "Model/ReviewSnapshot.h"
#include "Review/ReviewQueue.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <optional>

namespace corvane {

class ModelCore;
class SendCount;
struct SentRow;

// The one review query: what the review screen, the sidebar, the tray and Claude's tools read of
// the account's leads, worked out from the model's state without changing it, and the one signal
// that tells them it changed.
class ReviewQuery : public QObject {
    Q_OBJECT
public:
    explicit ReviewQuery(ModelCore& core);
    ~ReviewQuery() override;

    QList<Lead> allLeads() const;
    std::optional<Product> product(const std::optional<QString>& id) const;
    bool postsTo(std::optional<Site> site) const;
    QList<Lead> sentLeads() const;
    // The Sent screen's rows, the send log's posts among them.
    QList<SentRow> sentRows() const;
    ReviewQueue::Filter reviewFilter() const;
    QList<Lead> reviewList() const;
    QList<ReviewQueue::SourceCount> sourceChips() const;
    QList<Lead> reviewSendable() const;
    int reviewWaitingAll() const;
    // The leads waiting for review over all products and sources, best first.
    QList<Lead> readyLeads() const;
    int reviewWaitingElsewhere() const;
    std::optional<Lead> lead(const QString& id) const;
    // Whether the lead's reply is on its thread or may be going up: the service shows it posted
    // or the send log holds its post; a run is posting it now, past its last look at the approval;
    // the run that was posting it was cut off; or it is held until the user says whether it went
    // up (what a cut-off run leaves once the next launch has settled it, or a run that could not
    // tell). Such a lead is never put back to review or approved again, from where it would go a
    // second time, and its words stay as they are.
    enum class Posted { no, posted, beingPosted, mayBeUp, heldUntilChecked };
    Posted posted(const Lead& lead) const;
    bool alreadyPosted(const Lead& lead) const { return posted(lead) != Posted::no; }
    // The lead's reply is approved as its words stand now.
    bool isApproved(const Lead& lead) const;
    // The lead was approved with other words than it has now.
    bool needsReapproval(const Lead& lead) const;
    // Replies posted since `since`, in the mode (practice or not) now in force.
    int postedSince(const QDateTime& since) const;

    // What the review screen, the sidebar and the tray show of the queue; taken again on the
    // first read after `changed()`.
    const ReviewSnapshot& snapshot() const;
    // How many approved replies Send would post now, with its own change signal.
    SendCount& sendCount() const { return *m_sendCount; }

Q_SIGNALS:
    // One of the review query's inputs changed: leads, products, approvals, skips, filters, the
    // last refresh or the preferences.
    void changed();
    // Something the review screen draws changed: the query (`queryChanged`, after `changed()`),
    // what Send would post, or a state it shows beside them (the focus, the edit, the run and its
    // notices, the sheets and panels open, the screen in front, a search for people, the account's
    // address). One signal, so the screen redraws once per burst.
    void shownChanged(bool queryChanged);

private:
    void watchInputs();
    void inputsChanged();

    ModelCore& m_core;
    SendCount* m_sendCount;
    // Taken again in place on the first read after a change, so a reference to it stays valid.
    mutable ReviewSnapshot m_snapshot;
    mutable bool m_snapshotStale = true;
};

} // namespace corvane
