#pragma once

#include "API/Lead.h"
#include "Core/DayCount.h"
#include "Core/NeedsYou.h"
#include "Core/Site.h"
#include "Model/Ports/ApprovedQueue.h"
#include "Model/Ports/RunStatus.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace corvane {

struct PostingContext;

// Which approved replies may be posted, and the texts that explain daily caps, spacing and how
// posting stands. Worked out afresh at every call from the stores and the preferences; nothing
// here changes anything, and it keeps nothing of its own.
class PostingQueries : public ApprovedQueue, public RunStatus {
public:
    explicit PostingQueries(const PostingContext& context);

    QList<NeedsYou> needsYou() const override;
    // Whether one of them is of this kind.
    bool hasOpenRow(NeedsYou::Kind kind) const;
    QList<Lead> sendableApproved() const override;
    qint64 usedToday(Site site) const;
    DayCount countToday(Site site) const override;
    std::optional<QString> paceNote(Site site) const override;
    QList<Lead> postableNow() const override;

    // One sendable approved lead as a run started now would take it: posted, or held and why.
    struct Planned {
        Lead lead;
        std::optional<QString> held;
        // Held only until its community's turn: automatic posting tries it again then.
        bool waitsItsTurn = false;
    };
    // The sendable approved leads (of one product, or of all), in run order, each with what a run
    // started now would do with it.
    QList<Planned> plan(const std::optional<QString>& product) const;
    QList<Lead> sendTries(const std::optional<QString>& product) const override;
    std::optional<QDateTime> triesChangeAt() const override;
    std::optional<QString> heldReason(const Lead& lead, const std::optional<QString>& product) const override;
    // Why the approved lead is not in the run Post Again started (or in none), when something
    // holds it back.
    std::optional<QString> whyLeftOut(const QString& leadID) const;

    // The sites at their daily cap, with how many sendable replies each holds back.
    struct Held {
        Site site;
        qint64 count = 0;
        bool operator==(const Held&) const = default;
    };
    QList<Held> heldByLimit() const;
    QString limitLine(const QList<Held>& held) const;
    QString queuedWhen(Site site, qint64 count) const;
    PostingStatus postingStatus() const override;

    std::optional<QString> runSkipSummary() const override;
    // Why the last run posted nothing: its skips, its leads held by the community rule and those
    // that need the user, summed up as the skips are. None when it knows of none.
    std::optional<QString> whyNothingPosted() const;

private:
    // Why an approved lead is kept out of every run: it is posted, or may be, until the user says.
    std::optional<QString> keptOut(const Lead& lead) const;

    const PostingContext& m_context;
};

} // namespace corvane
