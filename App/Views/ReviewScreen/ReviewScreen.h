#pragma once

#include "Model/ReviewSnapshot.h"
#include "Views/ScreenParts.h"

#include <QPointer>
#include <QWidget>

class QShortcut;
class QStackedWidget;

namespace corvane {

class AllDoneView;
class EmptyState;
class FilterBar;
class LeadListView;
class NoticesArea;
class ReloadOnChange;
class ReviewDetail;
class ReviewListModel;
class SendButton;
class TextLabel;
class ToolbarButton;

// The review screen: the user goes through the people the web service found, one at a time,
// reads the thread and the drafted reply, approves, edits or skips it, and sends the approved
// ones. A title bar with the count of what waits and the Find People and Send buttons, the
// notices, then either a loading state, the all-done view, or the lead list beside the reply.
// Single keys (J, K, A, E, S, U, ?) work the list without the mouse.
//
// The screen keeps nothing of its own beyond whether every "needs you" item is unfolded: it
// reads the model's review query, redraws once per burst of changes, and changes the model only
// through its members. The list's rows are set again only when the query changed, so moving the
// selection and typing stay cheap with thousands of leads.
class ReviewScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReviewScreen(const ScreenParts& parts, QWidget* parent = nullptr);
    ~ReviewScreen() override;

    // Redraws now instead of on the next turn of the event loop.
    void refreshNow();

    QString title() const;
    QString subtitle() const;

    // Parts, for tests and for the window that hosts the screen.
    ToolbarButton* findPeopleButton() const { return m_findPeople; }
    SendButton* sendButton() const { return m_send; }
    NoticesArea* notices() const { return m_notices; }
    // Which content shows: "loading", "loadFailed", "searching", "allDone" or "list".
    QString content() const;
    // What the screen says while the replies could not be loaded.
    TextLabel* loadFailedLine() const { return m_loadFailedLine; }
    // Null until the screen first has nothing left to review.
    AllDoneView* allDoneView() const { return m_allDone; }
    FilterBar* filterBar() const { return m_filterBar; }
    LeadListView* list() const { return m_list; }
    ReviewListModel* listModel() const { return m_listModel; }
    // The reply detail, or null while the placeholder shows.
    ReviewDetail* detail() const;
    EmptyState* placeholder() const { return m_placeholder; }
    // The single-key shortcuts, by title ("Next", "Previous", "Approve", "Edit", "Skip", "Undo",
    // "Keys").
    QList<QShortcut*> keys() const { return m_keys; }
    bool keysEnabled() const;
    int listColumnWidth() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildHeader(QWidget* header);
    QWidget* buildList();
    void buildKeys();
    void markDirty();
    void schedule();
    void refresh();
    void showList(const ReviewSnapshot& snapshot);
    void showSelection(const std::optional<Lead>& current);
    void showDetail(const ReviewSnapshot& snapshot, const std::optional<Lead>& current);
    // Gives the list the keyboard unless it is already somewhere on this screen.
    void takeArrows();
    void choose(const QModelIndex& index);

    // Kept for the panes made as they are first needed.
    ScreenParts m_parts;
    // The query changed since the list's rows were last set.
    bool m_listStale = true;
    // Many changes at once redraw the screen once.
    ReloadOnChange* m_changes = nullptr;
    bool m_syncingSelection = false;

    TextLabel* m_title;
    TextLabel* m_subtitle;
    ToolbarButton* m_findPeople;
    SendButton* m_send;
    NoticesArea* m_notices;
    QStackedWidget* m_content;
    QWidget* m_loading;
    QWidget* m_loadFailed = nullptr;
    TextLabel* m_loadFailedLine = nullptr;
    // Nothing to review yet while a search for people runs: said, rather than "all done".
    QWidget* m_searching = nullptr;
    TextLabel* m_searchingText = nullptr;
    AllDoneView* m_allDone = nullptr;
    QWidget* m_split;
    QWidget* m_listColumn;
    FilterBar* m_filterBar;
    LeadListView* m_list;
    ReviewListModel* m_listModel;
    QStackedWidget* m_detailHost;
    EmptyState* m_placeholder;
    QPointer<ReviewDetail> m_detail;
    QList<QShortcut*> m_keys;
};

} // namespace corvane
