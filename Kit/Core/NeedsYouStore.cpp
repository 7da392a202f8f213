/*
 * Keeps the list of problems in a stored box and closes them by setting resolved instead of
 * removing them, so open() has to filter. Every change runs as a function passed to m_box.update,
 * which edits the list in place. Adding an item also closes the ones it replaces. The two repair
 * methods at the end test a snapshot before they update, and what they change no longer passes
 * their own test, so a repeated call finds nothing to do.
 */
#include "Core/NeedsYouStore.h"

#include <QJsonObject>
#include <algorithm>

namespace corvane {

namespace {

// Kinds of which a site has at most one open item.
bool onePerSite(NeedsYou::Kind kind)
{
    using K = NeedsYou::Kind;
    // Items from aboutClaude() have no site, and two absent sites compare equal, so for them this
    // means one open item in the whole store.
    return kind == K::login || kind == K::claude || kind == K::claudeSetup || kind == K::macAccess;
}

// Serves both as the snapshot test and as the test inside the update, so the two cannot drift
// apart.
bool isMislabeledClaudeSignIn(const NeedsYou& item)
{
    return !item.resolved && item.kind == NeedsYou::Kind::login && NeedsYou::isClaudeSignIn(item.detail);
}

// Judges by the detail text alone, whatever the kind, and the phrases are case-sensitive.
bool reportsMissingBrain(const NeedsYou& item)
{
    return !item.resolved
        && (item.detail.contains(u"backup brain isn't downloaded")
            || item.detail.contains(u"Claude Code isn't installed") || item.detail.contains(u"No brain could run"));
}

} // namespace

NeedsYouStore::NeedsYouStore(const QString& path, std::shared_ptr<StoreWatch> watch)
    : m_box(path, {}, std::move(watch))
{
}

QList<NeedsYou> NeedsYouStore::open() const
{
    QList<NeedsYou> items;
    // Iterating the temporary directly would detach it and copy every item.
    const QList<NeedsYou> all = m_box.value();
    for (const NeedsYou& item : all) {
        if (!item.resolved)
            items.append(item);
    }
    // Newest first; the stable sort leaves items with the same time in stored order.
    std::stable_sort(items.begin(), items.end(), [](const NeedsYou& a, const NeedsYou& b) { return a.at > b.at; });
    return items;
}

// An empty list means that surely no hold was lost, while nullopt means that some may be lost
// without a known lead. A dropped entry of kind captcha is skipped; one with an unreadable kind
// and leadID "a" counts as a hold on "a". An entry that is not an object reads as empty, has no
// leadID and so makes the whole answer nullopt.
std::optional<QList<NeedsYouStore::LostHold>> NeedsYouStore::lostHolds() const
{
    const StoreDamage& damage = m_box.damage();
    if (damage.unknownLoss)
        return std::nullopt;
    QList<LostHold> holds;
    for (const QJsonValue& value : damage.dropped) {
        // Only an item that says plainly it is another known kind, or resolved, is surely no hold.
        const QJsonObject item = value.toObject();
        const std::optional<NeedsYou::Kind> kind = needsYouKindFromRawValue(item.value(u"kind").toString());
        if ((kind && kind != NeedsYou::Kind::interrupted) || item.value(u"resolved") == QJsonValue(true))
            continue;
        const QString leadID = item.value(u"leadID").toString();
        if (leadID.isEmpty())
            return std::nullopt;
        const QJsonValue url = item.value(u"url");
        holds.append({ leadID, siteFromRawValue(item.value(u"site").toString()),
            url.isString() ? std::optional(url.toString()) : std::nullopt });
    }
    return holds;
}

void NeedsYouStore::add(const NeedsYou& item)
{
    m_box.update([&](QList<NeedsYou>& items) {
        for (NeedsYou& stored : items) {
            // Without the check that item.leadID is present, two absent leads would compare equal
            // and a new item about the computer would close every other item without a lead.
            if (item.leadID && stored.leadID == item.leadID)
                stored.resolved = true;
            if (onePerSite(item.kind) && stored.kind == item.kind && stored.site == item.site)
                stored.resolved = true;
        }
        // Appended after the loop, so the new item is not closed by its own rules. A new login
        // item for one site closes the earlier one there and leaves other sites' logins open.
        items.append(item);
    });
}

void NeedsYouStore::resolve(const QString& id)
{
    m_box.update([&](QList<NeedsYou>& items) {
        const auto found = std::find_if(items.cbegin(), items.cend(), [&](const NeedsYou& i) { return i.id == id; });
        if (found == items.cend())
            return;
        // Copied before the loop because iterating the non-const list may detach it and invalidate
        // found. The copy also lets one id close every item of the same lead; an unknown id
        // changes nothing.
        const std::optional<QString> leadID = found->leadID;
        for (NeedsYou& stored : items) {
            if (stored.id == id || (leadID && stored.leadID == leadID))
                stored.resolved = true;
        }
    });
}

// An item without a lead never equals the given string, even an empty one, so it stays as it is.
void NeedsYouStore::resolveLead(const QString& leadID)
{
    m_box.update([&](QList<NeedsYou>& items) {
        for (NeedsYou& stored : items) {
            if (stored.leadID == leadID)
                stored.resolved = true;
        }
    });
}

void NeedsYouStore::resolve(NeedsYou::Kind kind, std::optional<Site> site)
{
    m_box.update([&](QList<NeedsYou>& items) {
        for (NeedsYou& stored : items) {
            // An absent site closes the kind everywhere. With a site given, items that have none
            // are left open.
            if (stored.kind == kind && (!site || stored.site == site))
                stored.resolved = true;
        }
    });
}

void NeedsYouStore::fixMislabeledClaudeSignIns()
{
    // Look first so that a store with nothing to repair is not rewritten; the change re-tests
    // every item under the lock, so an item added or resolved in between is judged afresh.
    const QList<NeedsYou> snapshot = m_box.value();
    if (std::none_of(snapshot.cbegin(), snapshot.cend(), isMislabeledClaudeSignIn))
        return;
    m_box.update([](QList<NeedsYou>& items) {
        bool first = true;
        for (NeedsYou& stored : items) {
            if (!isMislabeledClaudeSignIn(stored))
                continue;
            // The first match in stored order becomes the single Claude item and the rest are
            // closed: three mislabelled logins end as one open item and two resolved. Its lead is
            // cleared so that resolving that lead later does not close a problem that concerns the
            // computer.
            if (first) {
                stored.kind = NeedsYou::Kind::claude;
                stored.site.reset();
                stored.leadID.reset();
                stored.url.reset();
                stored.detail = NeedsYou::claudeSignInDetail;
                first = false;
            } else {
                stored.resolved = true;
            }
        }
    });
}

void NeedsYouStore::closeMissingBrainRows()
{
    const QList<NeedsYou> snapshot = m_box.value();
    if (std::none_of(snapshot.cbegin(), snapshot.cend(), reportsMissingBrain))
        return;
    m_box.update([](QList<NeedsYou>& items) {
        for (NeedsYou& stored : items) {
            if (reportsMissingBrain(stored))
                stored.resolved = true;
        }
    });
}

} // namespace corvane
