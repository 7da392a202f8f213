/*
 * Builds the review screen once and then redraws it from the model when something changes. A
 * change goes through schedule() or markDirty() to refresh(), which reads the query's snapshot,
 * picks one page of the content stack and, on the list page, updates the rows, the selection and
 * the detail pane in that order. User input runs the other way: a key or a chosen row calls a
 * navigation or controller member, and the outcome shows at a later refresh. Two flags hold this
 * together: m_listStale says that the rows must be set again, and m_syncingSelection marks
 * selection changes the screen makes itself.
 */
#include "Views/ReviewScreen/ReviewScreen.h"

#include "Core/TimeOfDay.h"
#include "Model/AccountState.h"
#include "Model/FindController.h"
#include "Model/FindState.h"
#include "Model/NavigationState.h"
#include "Model/PostingState.h"
#include "Model/ReloadOnChange.h"
#include "Model/ReviewController.h"
#include "Model/ReviewNavigation.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Model/SettingsController.h"
#include "Review/ReviewQueue.h"
#include "Views/ReviewScreen/AllDoneView.h"
#include "Views/ReviewScreen/FilterBar.h"
#include "Views/ReviewScreen/LeadListView.h"
#include "Views/ReviewScreen/LeadRow.h"
#include "Views/ReviewScreen/NoticesArea.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/ReviewScreen/ReviewListModel.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/ReviewScreen/SendButton.h"
#include "Views/ScreenParts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/Divider.h"
#include "Views/Widgets/EmptyState.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/Spinner.h"
#include "Views/Widgets/SymbolView.h"
#include "Views/Widgets/ToolbarButton.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The list column gives up 60 pixels while the Claude panel shows; refresh() picks between the two
// widths.
constexpr int listWidth = 330;
constexpr int listWidthBesideClaude = 270;

// "Sending now", "You're caught up", or "3 to review · 2 approved". Nothing is caught up while
// people are still being found: `searching` names the product they are found for.
QString subtitleFor(bool sending, int waiting, int approved, const std::optional<QString>& searching)
{
    // Sending outranks the counts, so with 3 waiting and 2 approved the line still says only that
    // sending is under way.
    if (sending)
        return ReviewTexts::sendingNow();
    if (waiting == 0 && approved == 0)
        return searching ? ReviewTexts::searchingFor(*searching) : ReviewTexts::caughtUp();
    // A count of zero adds no part, so 0 waiting and 2 approved join to "2 approved" with no
    // separator.
    QStringList parts;
    if (waiting >= 1)
        parts.append(ReviewTexts::toReviewCount(waiting));
    if (approved != 0)
        parts.append(ReviewTexts::approvedCount(approved));
    return parts.join(ReviewTexts::separator());
}

} // namespace

ReviewScreen::ReviewScreen(const ScreenParts& parts, QWidget* parent)
    : QWidget(parent)
    , m_parts(parts)
    , m_title(new TextLabel(ReviewTexts::title(), systemFont(15, QFont::Bold)))
    , m_subtitle(new TextLabel(QString(), systemFont(11), Tints::secondary))
    , m_findPeople(new ToolbarButton(QStringLiteral("magnifyingglass"), ReviewTexts::findPeople()))
    , m_send(new SendButton(parts, SendButton::Style::toolbar, true))
    , m_notices(new NoticesArea(parts))
    , m_content(new QStackedWidget)
    , m_loading(new QWidget)
    , m_split(new QWidget)
    , m_listColumn(new QWidget)
    , m_filterBar(new FilterBar(parts.review, parts.reviewQuery, parts.reviewNavigation))
    , m_list(new LeadListView)
    , m_listModel(new ReviewListModel(this))
    , m_detailHost(new QStackedWidget)
    , m_placeholder(new EmptyState(QString(), QString(), QString()))
{
    NavigationState& navigation = parts.navigation;
    auto* header = new QWidget;
    buildHeader(header);

    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new Spinner(22), 0, Qt::AlignHCenter);
    loadingLayout->addWidget(
        new TextLabel(ReviewTexts::loading(), corvane::font(TextStyle::body), Tints::secondary), 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);

    // Nothing loaded yet and the last load failed: said until the replies load, in place of a
    // spinner that would promise them.
    m_loadFailed = new QWidget;
    m_loadFailed->setObjectName(QStringLiteral("loadFailed"));
    auto* failedLayout = new QVBoxLayout(m_loadFailed);
    failedLayout->addStretch(1);
    failedLayout->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.triangle"), 22, Tints::secondary), 0, Qt::AlignHCenter);
    m_loadFailedLine = new TextLabel(QString(), corvane::font(TextStyle::body), Tints::secondary);
    m_loadFailedLine->setAlignment(Qt::AlignHCenter);
    m_loadFailedLine->setWordWrap(true);
    m_loadFailedLine->setMaximumWidth(440);
    // Centred between stretches rather than by alignment, which would give the wrapped line only
    // its preferred width to find its height in.
    auto* failedRow = new QHBoxLayout;
    failedRow->addStretch(1);
    // The factor of 100 against 1 on each side gives the line nearly all the width until it meets
    // its maximum of 440. The two stretches then share what is left equally, which centres it.
    failedRow->addWidget(m_loadFailedLine, 100);
    failedRow->addStretch(1);
    failedLayout->addLayout(failedRow);
    failedLayout->addStretch(1);

    auto* splitLayout = new QHBoxLayout(m_split);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    splitLayout->setSpacing(0);
    splitLayout->addWidget(buildList());
    splitLayout->addWidget(new Divider(Qt::Vertical));
    // The placeholder is the only page until showDetail() first has a lead and makes the reply
    // pane.
    m_detailHost->addWidget(m_placeholder);
    splitLayout->addWidget(m_detailHost, 1);

    m_searching = new QWidget;
    m_searching->setObjectName(QStringLiteral("searching"));
    auto* searchingLayout = new QVBoxLayout(m_searching);
    searchingLayout->addStretch(1);
    searchingLayout->addWidget(new Spinner(22), 0, Qt::AlignHCenter);
    m_searchingText = new TextLabel(QString(), corvane::font(TextStyle::title3), Tints::text);
    m_searchingText->setAlignment(Qt::AlignHCenter);
    searchingLayout->addWidget(m_searchingText, 0, Qt::AlignHCenter);
    auto* searchingNote = new TextLabel(ReviewTexts::searchingNote(), corvane::font(TextStyle::body), Tints::secondary);
    searchingNote->setAlignment(Qt::AlignHCenter);
    searchingLayout->addWidget(searchingNote, 0, Qt::AlignHCenter);
    searchingLayout->addStretch(1);

    // A stacked widget shows its first page until told otherwise, so the loading page is current
    // until refresh() picks one.
    m_content->addWidget(m_loading);
    m_content->addWidget(m_loadFailed);
    m_content->addWidget(m_searching);
    m_content->addWidget(m_split);

    // The parts were made without a parent. Adding them to this layout makes the screen their
    // parent, which then deletes them with itself.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(new Divider(Qt::Horizontal));
    layout->addWidget(m_notices, 0);
    layout->addWidget(m_content, 1);

    buildKeys();

    m_changes = new ReloadOnChange([this] { refresh(); }, this);
    // Only a changed query makes the rows stale. When just what is shown has changed, the screen
    // redraws and keeps its rows.
    connect(&m_parts.reviewQuery, &ReviewQuery::shownChanged, this, [this](bool queryChanged) {
        if (queryChanged)
            markDirty();
        else
            schedule();
    });
    connect(&navigation, &NavigationState::screenChanged, this, [this] {
        // Leaving the screen takes the run panel away, as closing the screen would.
        if (m_parts.navigation.screen() != Screen::review)
            m_notices->reset();
    });

    // This comes last because refresh() uses m_changes and switches between the pages of
    // m_content, so all of them must exist by now.
    refresh();
}

ReviewScreen::~ReviewScreen() = default;

void ReviewScreen::buildHeader(QWidget* header)
{
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(20, 10, 16, 10);
    layout->setSpacing(8);
    layout->addLayout(titles);
    layout->addStretch(1);
    layout->addWidget(m_findPeople);
    layout->addWidget(m_send);
    m_findPeople->setToolTip(ReviewTexts::findPeopleHelp());
    connect(m_findPeople, &QAbstractButton::clicked, this, [this] { m_parts.findController.openFind(std::nullopt); });
}

QWidget* ReviewScreen::buildList()
{
    // The model goes in first: setting it gives the view a new selection model, and the connection
    // below has to be made on that one.
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(new LeadRow(m_parts.review, m_parts.services, m_parts.reviewQuery, m_list));
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& index) { choose(index); });
    auto* layout = new QVBoxLayout(m_listColumn);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_filterBar);
    layout->addWidget(new Divider(Qt::Horizontal));
    layout->addWidget(m_list, 1);
    return m_listColumn;
}

void ReviewScreen::buildKeys()
{
    struct Key {
        QString title;
        QKeySequence keys;
        std::function<void()> action;
    };
    const QList<Key> keys{
        { ReviewTexts::keyNext(), QKeySequence(Qt::Key_J), [this] { m_parts.reviewNavigation.step(1); } },
        { ReviewTexts::keyPrevious(), QKeySequence(Qt::Key_K), [this] { m_parts.reviewNavigation.step(-1); } },
        { ReviewTexts::keyApprove(), QKeySequence(Qt::Key_A), [this] { m_parts.reviewNavigation.approveCurrent(); } },
        { ReviewTexts::keyEdit(), QKeySequence(Qt::Key_E), [this] { m_parts.reviewNavigation.editCurrent(); } },
        { ReviewTexts::keySkip(), QKeySequence(Qt::Key_S), [this] { m_parts.reviewNavigation.skipCurrent(); } },
        { ReviewTexts::keyUndo(), QKeySequence(Qt::Key_U),
            [this] {
                // The keys are switched on and off only in refresh(), so the block is asked about
                // again here in case it began since then. Undo goes straight to the controller and
                // not through the navigation.
                if (!m_parts.reviewNavigation.listActionsBlocked())
                    m_parts.reviewController.undo();
            } },
        // "?" arrives with Shift on most layouts and without it on others; both are the one key.
        { ReviewTexts::keyKeys(), QKeySequence(Qt::Key_Question),
            [this] {
                if (!m_parts.reviewNavigation.listActionsBlocked())
                    m_parts.settingsController.openKeys();
            } },
        { ReviewTexts::keyKeys(), QKeySequence(Qt::SHIFT | Qt::Key_Question),
            [this] {
                if (!m_parts.reviewNavigation.listActionsBlocked())
                    m_parts.settingsController.openKeys();
            } },
    };
    for (const Key& key : keys) {
        auto* shortcut = new QShortcut(key.keys, this);
        // The title becomes the name a shortcut can be found by. Both bindings of "?" are named
        // "Keys", so m_keys holds eight shortcuts under seven names.
        shortcut->setObjectName(key.title);
        // With the window as context a key answers wherever in the window the keyboard is, not
        // just inside this screen. Qt's text editors claim plain letters for themselves, so typing
        // a J into one does not move the list.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, key.action);
        // Where a layout sends "?" both ways the two bindings meet; either one answers once.
        connect(shortcut, &QShortcut::activatedAmbiguously, this, key.action);
        m_keys.append(shortcut);
    }
}

void ReviewScreen::markDirty()
{
    // The mark is cleared only by showList(), which refresh() calls just for the list page. If
    // another page shows when the query changes, the mark waits until the list is back.
    m_listStale = true;
    schedule();
}

void ReviewScreen::schedule()
{
    m_changes->schedule();
}

void ReviewScreen::refreshNow()
{
    refresh();
}

QString ReviewScreen::title() const
{
    return m_title->text();
}

QString ReviewScreen::subtitle() const
{
    return m_subtitle->text();
}

QString ReviewScreen::content() const
{
    if (m_content->currentWidget() == m_loading)
        return QStringLiteral("loading");
    if (m_content->currentWidget() == m_loadFailed)
        return QStringLiteral("loadFailed");
    // m_allDone is null until that page is first made. The stack has a current page from
    // construction on, so a null pointer does not match here.
    if (m_content->currentWidget() == m_allDone)
        return QStringLiteral("allDone");
    if (m_content->currentWidget() == m_searching)
        return QStringLiteral("searching");
    return QStringLiteral("list");
}

ReviewDetail* ReviewScreen::detail() const
{
    // The pane is kept while the placeholder is up, so having one is not enough: it must also be
    // the page on view.
    return m_detail && m_detailHost->currentWidget() == m_detail ? m_detail.data() : nullptr;
}

int ReviewScreen::listColumnWidth() const
{
    return m_listColumn->width();
}

bool ReviewScreen::keysEnabled() const
{
    // refresh() sets the keys all alike, so the first one answers for the rest.
    return !m_keys.isEmpty() && m_keys.first()->isEnabled();
}

// Updates the header and the notices whichever page shows, then takes the first case that holds:
// the load failed, still loading, searching, all done, and otherwise the list. The order matters
// because several can hold at once.
void ReviewScreen::refresh()
{
    m_changes->reloaded();
    const ReviewSnapshot& shot = m_parts.reviewQuery.snapshot();
    const bool sending = m_parts.posting.isSending();

    const std::optional<FindProgress>& finding = m_parts.finding.findProgress();
    m_subtitle->setText(subtitleFor(
        sending, shot.waitingAll, shot.approvedCount, finding ? std::optional(finding->productName) : std::nullopt));
    // Finding people needs at least one product and no search already running.
    m_findPeople->setEnabled(!m_parts.review.products().isEmpty() && !m_parts.finding.findProgress());
    m_send->refresh(shot.sendable);
    m_notices->refresh(shot.approvedCount);

    const std::optional<QString>& failure = m_parts.review.refreshError();
    // The failure shows only while nothing has loaded and no new attempt is under way. During a
    // retry this test fails and the next case brings the spinner back.
    if (shot.loading && failure && !m_parts.review.isRefreshing()) {
        const std::optional<QDateTime>& retry = m_parts.review.nextRefreshAt();
        m_loadFailedLine->setText(
            ReviewTexts::couldNotLoad(*failure, retry ? std::optional(timeOfDay(*retry)) : std::nullopt));
        m_content->setCurrentWidget(m_loadFailed);
    } else if (shot.loading) {
        m_content->setCurrentWidget(m_loading);
    } else if (m_parts.reviewNavigation.allDone() && m_parts.finding.findProgress()) {
        // With nothing left to review and a search running, both this case and the all-done one
        // would fit. Testing for the search first keeps the screen from saying that the day is
        // done while people may still turn up.
        m_searchingText->setText(ReviewTexts::searchingFor(m_parts.finding.findProgress()->productName));
        m_content->setCurrentWidget(m_searching);
    } else if (m_parts.reviewNavigation.allDone()) {
        // Made the first time nothing is left to review; most launches open on the list.
        if (!m_allDone) {
            m_allDone = new AllDoneView(m_parts);
            m_content->addWidget(m_allDone);
        }
        m_allDone->refresh(shot.sendable, shot.approvedCount);
        m_content->setCurrentWidget(m_allDone);
    } else {
        // The width is set at each refresh, so the column follows the Claude panel as it opens and
        // closes.
        m_listColumn->setFixedWidth(m_parts.navigation.showClaudePanel() ? listWidthBesideClaude : listWidth);
        m_filterBar->refresh(int(shot.list.size()));
        // The rows have to be set before showSelection() looks the lead up among them, or it would
        // search the old list.
        showList(shot);
        const std::optional<Lead> lead = shot.current(m_parts.review.focusLeadID());
        showSelection(lead);
        showDetail(shot, lead);
        // This is read before the page changes. The keyboard is handed over only when the list
        // page has just come up, so a redraw during typing does not move it; and only after the
        // switch, since takeArrows() does nothing while the list is hidden.
        const bool appearing = m_content->currentWidget() != m_split;
        m_content->setCurrentWidget(m_split);
        if (appearing)
            takeArrows();
    }

    // The keys follow the block on whichever page is shown, since this runs after every case
    // above.
    const bool blocked = m_parts.reviewNavigation.listActionsBlocked();
    for (QShortcut* key : std::as_const(m_keys))
        key->setEnabled(!blocked);
}

void ReviewScreen::showList(const ReviewSnapshot& shot)
{
    if (!m_listStale)
        return;
    m_listStale = false;
    QString emptyLine;
    // An empty list can have three reasons. If the skipped ones are shown, none were skipped;
    // otherwise, with 4 waiting in all, the filters hide them, and with 0 waiting nothing is left.
    if (m_parts.review.reviewShow() == ReviewQueue::Show::skipped)
        emptyLine = ReviewTexts::nothingSkippedLine();
    else
        emptyLine = shot.waitingAll > 0 ? ReviewTexts::nothingForFilters() : ReviewTexts::nothingLeft();
    // Setting rows can move the view's current index. The flag makes choose() ignore that, and
    // showSelection() then puts the right row back.
    m_syncingSelection = true;
    m_listModel->setLists(shot.leads, shot.list, shot.approved, emptyLine);
    m_syncingSelection = false;
}

void ReviewScreen::showSelection(const std::optional<Lead>& lead)
{
    // No lead gives row -1, as a row below zero from rowOf() does, and both lead to an invalid
    // index that clears the selection.
    const int row = lead ? m_listModel->rowOf(lead->id) : -1;
    const QModelIndex index = row >= 0 ? m_listModel->index(row) : QModelIndex();
    // An index that is already current is passed over only if it is selected too, because a row
    // can be current without being selected. Returning here also keeps a redraw from scrolling the
    // list back to the lead while the user looks further down.
    if (index == m_list->currentIndex() && (!index.isValid() || m_list->selectionModel()->isSelected(index)))
        return;
    m_syncingSelection = true;
    if (index.isValid()) {
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_list->scrollTo(index);
    } else {
        m_list->selectionModel()->clear();
    }
    m_syncingSelection = false;
}

void ReviewScreen::choose(const QModelIndex& index)
{
    // Without the first test, the screen's own updates would come back as choices and change the
    // focused lead in the model.
    if (m_syncingSelection || !index.isValid())
        return;
    const ReviewListModel::Row& row = m_listModel->row(index.row());
    // The kind is tested before row.lead is followed, so choosing a row that is not a lead leaves
    // the focus where it was.
    if (row.kind != ReviewListModel::Kind::lead)
        return;
    m_parts.reviewNavigation.focusLead(row.lead->id);
}

// Tells three cases apart: no lead, the lead already in the pane, and another lead. Only the
// second is a plain refresh of the pane; the others start it afresh.
void ReviewScreen::showDetail(const ReviewSnapshot& shot, const std::optional<Lead>& lead)
{
    if (!lead) {
        // The pane is kept for the next lead but shows nothing of the last one meanwhile.
        if (m_detail)
            m_detail->showAfresh(Lead(), {}, {}, shot.sendable);
        const bool skipped = m_parts.review.reviewShow() == ReviewQueue::Show::skipped;
        m_placeholder->setSymbol(
            skipped ? QStringLiteral("tray") : QStringLiteral("line.3.horizontal.decrease.circle"));
        m_placeholder->setTitle(skipped ? ReviewTexts::nothingSkippedTitle() : ReviewTexts::nothingMatchesTitle());
        m_placeholder->setDescription(
            skipped ? ReviewTexts::nothingSkippedDetail() : ReviewTexts::nothingMatchesDetail());
        m_detailHost->setCurrentWidget(m_placeholder);
        return;
    }
    // Once the lead has left the list, the one after it in the list as shown now takes its place.
    const QString id = lead->id;
    // Takes the ids of the leads in the list from the front of the order, which must be at least
    // as long: 3 leads in the list and 5 ids in the order give the first 3. It is a copy, as are
    // the id and this list inside the callback, because the callback runs later, when the snapshot
    // may have changed.
    const QStringList before = shot.order.first(shot.list.size());
    auto onDone = [this, still = StillCurrent(this), id, before] {
        if (still)
            m_parts.reviewNavigation.advance(id, before);
    };
    // The id decides and not the whole lead, since a lead whose other fields have changed is still
    // the one being worked on.
    if (m_detail && m_detail->lead().id == lead->id) {
        m_detail->refresh(*lead, shot.order, onDone, shot.sendable);
        return;
    }
    // Another lead: the pane starts afresh, so the old lead's unsaved text and flags go with it.
    // It is shown first, so that an editor it opens can take the keyboard.
    if (m_detail) {
        m_detailHost->setCurrentWidget(m_detail);
        m_detail->showAfresh(*lead, shot.order, onDone, shot.sendable);
    } else {
        // The constructor is not given the sendable count, so the refresh that follows hands it
        // over once the pane is on view.
        m_detail = new ReviewDetail(m_parts, *lead, shot.order, onDone);
        m_detailHost->addWidget(m_detail);
        m_detailHost->setCurrentWidget(m_detail);
        m_detail->refresh(*lead, shot.order, onDone, shot.sendable);
    }
}

void ReviewScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The refresh runs at once and is not scheduled, so the right page is up before takeArrows()
    // asks whether the list is visible.
    refresh();
    takeArrows();
}

// Asks the window for its focus widget, which is known even while the window is not active. If
// there is none, the ancestor test is false and the list takes the keyboard.
void ReviewScreen::takeArrows()
{
    // The list takes the arrow keys from the start, as the shortcut sheet says, rather than the
    // sidebar (which has the keyboard when the window opens on the loading state) or whatever had
    // it on another screen. Once the list is up, the keyboard stays where the user puts it.
    if (m_list->isVisible() && !isAncestorOf(window()->focusWidget()))
        m_list->setFocus(Qt::OtherFocusReason);
}

void ReviewScreen::hideEvent(QHideEvent* event)
{
    // Only a hide of the screen itself, not a minimised window, takes the run panel away.
    if (!event->spontaneous()) {
        m_notices->reset();
        // The redraw is left for later, so it does not run in the middle of the hide.
        schedule();
    }
    QWidget::hideEvent(event);
}

} // namespace corvane
