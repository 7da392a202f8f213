#pragma once

#include "API/Lead.h"
#include "Review/ReviewQueue.h"

#include <QObject>
#include <QStringList>
#include <optional>

namespace corvane {

class ModelCore;
class ReviewController;
class ReviewQuery;

// The review list's focus and its rules: which lead the list's actions apply to, whether they
// may, and which lead comes next.
class ReviewNavigation : public QObject {
    Q_OBJECT
public:
    ReviewNavigation(ModelCore& core, const ReviewQuery& query, ReviewController& actions);
    ~ReviewNavigation() override;

    // The lead the review actions apply to: the focused one in the lists, else the first listed.
    std::optional<Lead> current() const;
    // Nothing to review in the to-review list, no run going and the approved list not asked for.
    bool allDone() const;
    // The ids of the review list, without the approved leads below it.
    QStringList listIDs() const;
    // An edit, a sheet, the keys overlay, another screen or nothing left to review holds the
    // list's actions back.
    bool listActionsBlocked() const;
    // Whether the list's Approve, Edit and Skip take this lead: one waiting in the to-review list,
    // and for Approve a reply short enough for its site.
    bool mayApprove(const Lead& lead) const;
    bool mayEdit(const Lead& lead) const;
    bool maySkip(const Lead& lead) const;
    // Focuses the lead that came after `id` in `before`, the ids of the review list as it stood
    // when the user acted on that lead: the one after it that is still listed, else the nearest
    // one above it.
    void advance(const QString& id, const QStringList& before);
    // Next and Previous: the focus moves `by` leads through the list and the approved leads.
    void step(int by);
    // The list's actions on the current lead; Approve and Skip move on to the next one.
    void approveCurrent();
    void editCurrent();
    void skipCurrent();

    // ---- The list's filters, focus and editor ----
    // Each choice in the filter menus starts the list from its first lead; choosing the list
    // closes the editor too.
    void chooseList(ReviewQueue::Show show);
    void chooseSource(const std::optional<QString>& source);
    void chooseDay(ReviewQueue::Day day);
    void chooseProduct(const std::optional<QString>& productID);
    // From the all-done view: every product's leads, the approved leads, or the skipped ones of
    // every day and source.
    void showAllProducts();
    void seeApproved();
    void seeSkipped();
    // Another screen was picked: the approved leads go back out of sight.
    void hideApproved();
    // The lead the user picked or paged to (none: the first listed), with the editor closed.
    void focusLead(const std::optional<QString>& id);
    void openEditor(const QString& leadID);
    void closeEditor();

private:
    // The focused lead when the list takes actions and `may` allows this one on it.
    std::optional<Lead> currentIf(bool (ReviewNavigation::*may)(const Lead&) const) const;
    ModelCore& m_core;
    const ReviewQuery& m_query;
    ReviewController& m_actions;
};

} // namespace corvane
