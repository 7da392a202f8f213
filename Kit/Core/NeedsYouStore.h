#pragma once

#include "Core/FileBox.h"
#include "Core/NeedsYou.h"

#include <QList>

namespace corvane {

// The "needs you" items of this support folder ("needs-you.json"), in the order they were added,
// resolved ones included: items are never removed.
class NeedsYouStore {
public:
    NeedsYouStore(const QString& path, std::shared_ptr<StoreWatch> watch);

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

    // An open item that keeps a reply from going out twice, lost with a damaged file, as far as
    // its record could still be read.
    struct LostHold {
        QString leadID;
        std::optional<Site> site;
        std::optional<QString> url;
    };
    // What the file, when it could not be read whole, may have lost of those items: each one that
    // names its lead (empty when nothing of the kind was lost), or none when a lost one may be
    // about a reply that cannot be told.
    std::optional<QList<LostHold>> lostHolds() const;
    const StoreDamage& damage() const { return m_box.damage(); }
    // The file holds the items that memory does.
    bool saved() const { return m_box.saved(); }
    // Writes the items again; true when the file holds them now.
    bool save() { return m_box.save(); }
    // Why the list could not be written, while it is not saved.
    std::optional<FileWriteError> failure() const { return m_box.failure(); }

    const QString& path() const { return m_box.path(); }

private:
    FileBox<QList<NeedsYou>> m_box;
};

} // namespace corvane
