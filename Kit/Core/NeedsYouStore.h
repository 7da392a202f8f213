#pragma once

#include "Core/FileBox.h"
#include "Core/NeedsYou.h"

#include <QList>

namespace corvane {

// The "needs you" items of this support folder ("needs-you.json"), in the order they were added,
// resolved ones included: items are never removed.
class NeedsYouStore {
public:
    explicit NeedsYouStore(const QString& path);

    // Open items, newest first; items made at the same time keep their stored order.
    QList<NeedsYou> open() const;
    // Adds the item; it replaces the open items of its lead and, for the sign-in and setup
    // kinds, the open item of its kind on the same site.
    void add(const NeedsYou& item);
    // Resolves the item and every item of the same lead.
    void resolve(const QString& id);
    void resolveLead(const QString& leadID);
    // Resolves the items of a kind on `site`, or on any site (or none) when it is absent.
    void resolve(NeedsYou::Kind kind, std::optional<Site> site);
    // Turns open sign-in items that really report an expired Claude sign-in into one Claude item.
    void fixMislabeledClaudeSignIns();
    // Resolves open items that report a brain that is not there.
    void closeMissingBrainRows();

    // The file could not be read whole when the store was opened, and what was lost may have
    // held open items of the kind that keeps a reply from going out twice.
    bool mayHaveLostHolds() const;
    const StoreDamage& damage() const { return m_box.damage(); }

    const QString& path() const { return m_box.path(); }

private:
    FileBox<QList<NeedsYou>> m_box;
};

} // namespace corvane
