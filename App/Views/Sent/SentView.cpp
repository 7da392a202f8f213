/*
 * Shows sent replies as a sortable table and opens a reply's post or its proof screenshot.
 * refresh() asks the ReviewQuery for the rows, hands them to the SentTableModel and then picks the
 * table or the empty page; changes in the review, posting and preferences states lead back to it.
 * The delegate reads the same model by row index to paint cells and to answer clicks. Painting,
 * clicks and tooltips share proofRect() and openRect(), so what is drawn and what reacts stay in
 * the same place.
 */
#include "Views/Sent/SentView.h"

#include "Model/AppServices.h"
#include "Model/Ports/Desktop.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/ProductPages.h"
#include "Model/ReloadOnChange.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/ReviewQueue.h"
#include "Views/Sent/SentTableModel.h"
#include "Views/Sent/SentTexts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/Tint.h"
#include "Views/Widgets/EmptyState.h"
#include "Views/Widgets/ScreenHeader.h"
#include "Views/Widgets/ScreenshotSheet.h"
#include "Views/Widgets/SheetFrame.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace corvane {

namespace {

// Used both to paint the site's picture and to work out the column's width in fitWhereColumn().
constexpr int iconSize = 15;
constexpr int whereMinWidth = 80;
constexpr int whereIdealWidth = 110;
constexpr int whereMaxWidth = 140;
constexpr int proofSide = 16;
// The gap between the proof picture and the Open link; openRect() adds it only when the proof is
// shown.
constexpr int actionSpacing = 10;

// Draws the cells that hold more than one text: the site with its picture, the thread with who
// posted it, and the actions; the action column takes the clicks on its two hot spots.
class SentDelegate : public QStyledItemDelegate {
public:
    SentDelegate(SentView& view, SentTableModel& table, const AppServices& services)
        : QStyledItemDelegate(&view)
        , m_view(view)
        , m_table(table)
        , m_services(services)
    {
    }

    // Draws the whole cell without calling the base class, so the selection's background has to be
    // filled here too. A column without a case below would get nothing but that background.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem base = option;
        // Fills the copy with the model's text and font for this index; the date and the two
        // figures are drawn from it, while the other columns read the row itself.
        initStyleOption(&base, index);
        // The 6 pixels on each side are also counted in fitWhereColumn(), so a change here must be
        // made there too.
        const QRect cell = option.rect.adjusted(6, 0, -6, 0);
        // The index is a position in the model's current order, which is the order row() reads, so
        // no mapping is needed.
        const SentRow& row = m_table.row(index.row());
        const bool selected = option.state & QStyle::State_Selected;
        if (selected)
            painter->fillRect(option.rect, option.palette.highlight());
        const QColor primary = selected ? option.palette.highlightedText().color() : Brand::text();
        const QColor secondary = selected ? primary : Tints::secondary();
        // The accent would all but vanish on the selection, which is a tint of the same green.
        const QColor link = selected ? primary : Brand::accent();
        // Qt hands the same painter on to the next cell, so the font and pen set below must not
        // leak out of this one.
        painter->save();
        switch (index.column()) {
        case SentTableModel::where: {
            // Centres the picture by hand: in a cell 43 high starting at 0 the centre is 21, so
            // the picture runs from 14 to 28.
            const QRect icon(cell.left(), cell.center().y() - iconSize / 2, iconSize, iconSize);
            Icons::icon(QStringLiteral("logo-") + platformKey(row.source), primary).paint(painter, icon);
            painter->setPen(primary);
            painter->setFont(corvane::font(TextStyle::body));
            // The text starts 22 pixels in (15 for the picture, 7 for the gap) and is elided to
            // the width less the same 22, so a long name ends in an ellipsis and is not cut off.
            painter->drawText(cell.adjusted(iconSize + 7, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                painter->fontMetrics().elidedText(
                    ReviewQueue::sourceName(row.source), Qt::ElideRight, cell.width() - iconSize - 7));
            break;
        }
        case SentTableModel::thread: {
            const QFont titleFont = corvane::font(TextStyle::body);
            const QFont whoFont = corvane::font(TextStyle::subheadline);
            const QFontMetrics titleMetrics(titleFont);
            const QFontMetrics whoMetrics(whoFont);
            // Both lines and the 2 pixels between them are centred as one block. With heights 17
            // and 14 the block is 33; around a centre of 21 the title starts at 5 and the who-line
            // at 5 + 17 + 2 = 24.
            const int total = titleMetrics.height() + 2 + whoMetrics.height();
            int y = cell.center().y() - total / 2;
            painter->setFont(titleFont);
            painter->setPen(primary);
            painter->drawText(QRect(cell.left(), y, cell.width(), titleMetrics.height()), Qt::AlignLeft,
                titleMetrics.elidedText(row.title, Qt::ElideRight, cell.width()));
            y += titleMetrics.height() + 2;
            painter->setFont(whoFont);
            painter->setPen(secondary);
            painter->drawText(QRect(cell.left(), y, cell.width(), whoMetrics.height()), Qt::AlignLeft,
                whoMetrics.elidedText(m_table.whoLine(row), Qt::ElideRight, cell.width()));
            break;
        }
        case SentTableModel::when:
            painter->setFont(corvane::font(TextStyle::body));
            painter->setPen(secondary);
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, base.text);
            break;
        case SentTableModel::visits:
        case SentTableModel::signups:
            // Keeps the font that initStyleOption() settled on, so a font the model gives for the
            // figures is respected.
            painter->setFont(base.font);
            painter->setPen(primary);
            painter->drawText(cell, Qt::AlignRight | Qt::AlignVCenter, base.text);
            break;
        case SentTableModel::actions: {
            // Looked up on disk at each paint, so the picture goes away at the next repaint once
            // the file is gone. The answer also decides where the Open link starts.
            const bool proof = SentView::proofShown(row);
            if (proof)
                Icons::icon(QStringLiteral("photo"), link).paint(painter, SentView::proofRect(option.rect));
            if (SentTableModel::openURL(row)) {
                // Takes the full option.rect and not the narrowed cell, because the hot spots add
                // their own 6-pixel margin; clicks are tested against the same rectangle.
                const QRect open = SentView::openRect(option.rect, proof);
                const QFont font = corvane::font(TextStyle::body);
                // The arrow is as tall as the font's ascent, so it grows with the text beside it.
                const int side = QFontMetrics(font).ascent();
                Icons::icon(QStringLiteral("arrow.up.right"), link)
                    .paint(painter, QRect(open.left(), open.center().y() - side / 2, side, side));
                painter->setFont(font);
                painter->setPen(link);
                painter->drawText(
                    open.adjusted(side + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, SentTexts::open());
            }
            break;
        }
        default:
            break;
        }
        painter->restore();
    }

    // Makes room for the two lines of the thread column whichever column is asked. With line
    // heights 17 and 14 that is 17 + 14 + 2 + 6 = 39, and 4 more give 43; a taller hint from the
    // base class wins.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int two = QFontMetrics(corvane::font(TextStyle::body)).height()
            + QFontMetrics(corvane::font(TextStyle::subheadline)).height() + 2 + 6;
        size.setHeight(std::max(size.height(), two + 4));
        return size;
    }

    // The view passes mouse events here even though editing is switched off, which is how the
    // painted hot spots work as buttons. Returning true marks the click as handled; anything else
    // goes to the base class.
    bool editorEvent(
        QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        if (index.column() == SentTableModel::actions && event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A copy, so the row stays valid if the action below leads to the model's rows being
            // replaced.
            const SentRow row = m_table.row(index.row());
            // Must be worked out the same way as in paint(), since the Open link moves right when
            // the proof is shown.
            const bool proof = SentView::proofShown(row);
            if (proof && SentView::proofRect(option.rect).contains(mouse->position().toPoint())) {
                m_view.showProof(*row.proof);
                return true;
            }
            const std::optional<QUrl> url = SentTableModel::openURL(row);
            if (url && SentView::openRect(option.rect, proof).contains(mouse->position().toPoint())) {
                Desktop::open(m_services.desktop.get(), *url);
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    // Gives the proof picture a tooltip, as it has no text of its own. Elsewhere the base class
    // shows what the model offers.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override
    {
        if (index.column() == SentTableModel::actions && SentView::proofShown(m_table.row(index.row()))
            && SentView::proofRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), SentTexts::proofScreenshot(), view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    // Turns a row's source into the last part of an icon name. "twitter" becomes "x", "local"
    // becomes "maps", "reddit" stays as it is, and a source that is not listed gets "web". The
    // comparison is case-sensitive.
    static QString platformKey(const QString& source)
    {
        // Sources whose icon carries their own name; a new one must be added here or it falls back
        // to "web".
        static const QStringList own{ QStringLiteral("reddit"), QStringLiteral("x"), QStringLiteral("hn"),
            QStringLiteral("youtube"), QStringLiteral("linkedin"), QStringLiteral("instagram") };
        if (source == u"twitter")
            return QStringLiteral("x");
        if (source == u"google_maps" || source == u"maps" || source == u"local")
            return QStringLiteral("maps");
        return own.contains(source) ? source : QStringLiteral("web");
    }

    SentView& m_view;
    SentTableModel& m_table;
    const AppServices& m_services;
};

} // namespace

// The child widgets start without a parent and are adopted by the stack and the layout below. The
// clock is dereferenced here and the model keeps a reference to it, so it must be set and must
// outlive this view.
SentView::SentView(ReviewState& review, PostingState& posting, PreferencesState& preferences,
    const AppServices& services, const ReviewQuery& reviewQuery, QWidget* parent)
    : QWidget(parent)
    , m_review(review)
    , m_services(services)
    , m_reviewQuery(reviewQuery)
    , m_header(new ScreenHeader(SentTexts::title()))
    , m_stack(new QStackedWidget)
    , m_empty(new EmptyState(QStringLiteral("paperplane"), SentTexts::nothingSent(), SentTexts::nothingSentDetail()))
    , m_view(new QTableView)
    , m_table(new SentTableModel(*services.clock, this))
{
    // Comes before refresh(), because the selection model read there exists only once the table
    // has a model.
    m_view->setModel(m_table);
    // The table does not take ownership of a delegate; this one is deleted with the SentView, its
    // parent.
    m_view->setItemDelegate(new SentDelegate(*this, *m_table, services));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setAlternatingRowColors(false);
    m_view->setShowGrid(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    // Leaves the double-click free for opening the post.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setMouseTracking(true);
    QHeaderView* header = m_view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The thread column takes the width the others leave over.
    header->setSectionResizeMode(SentTableModel::thread, QHeaderView::Stretch);
    header->resizeSection(SentTableModel::where, whereIdealWidth);
    header->resizeSection(SentTableModel::when, 110);
    header->resizeSection(SentTableModel::visits, 56);
    header->resizeSection(SentTableModel::signups, 64);
    header->resizeSection(SentTableModel::actions, 100);
    // These two cannot be dragged by the user.
    for (const int fixed : { int(SentTableModel::visits), int(SentTableModel::signups) })
        header->setSectionResizeMode(fixed, QHeaderView::Fixed);
    // Matches the order the model starts with, newest first; the two are set apart from each other
    // and must agree.
    header->setSortIndicator(SentTableModel::when, Qt::DescendingOrder);
    // The model decides the new order and the header only shows it. Qt's header turns its arrow by
    // itself on a click, which need not agree with the model, so the arrow is set again from the
    // deciding key.
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        m_table->clickHeader(SentTableModel::Column(section));
        const SentTableModel::SortKey first = m_table->sortOrder().first();
        QHeaderView* header = m_view->horizontalHeader();
        // Keeps the correction from sending out sortIndicatorChanged.
        const QSignalBlocker quiet(header);
        header->setSortIndicator(first.column, first.forward ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
    connect(m_view, &QTableView::doubleClicked, this, [this] { openSelection(); });
    connect(m_view, &QWidget::customContextMenuRequested, this, &SentView::contextMenuAt);

    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_view);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_stack, 1);

    // The states' signals share one reloader, so each of them ends in the same refresh(). The last
    // two belong to other classes, and their member pointers cannot stand in the loop's list.
    auto* changes = new ReloadOnChange([this] { refresh(); }, this);
    for (auto signal :
        { &ReviewState::leadsChanged, &ReviewState::productsChanged, &ReviewState::productFilterChanged })
        connect(&review, signal, changes, &ReloadOnChange::schedule);
    connect(&posting, &PostingState::logVersionChanged, changes, &ReloadOnChange::schedule);
    connect(&preferences, &PreferencesState::prefsChanged, changes, &ReloadOnChange::schedule);
    // Fills the screen at once, without waiting for a first change.
    refresh();
}

QString SentView::title() const
{
    return m_header->title();
}

QString SentView::subtitle() const
{
    return m_header->subtitle();
}

bool SentView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

// Rebuilds the table from the query. The order of steps matters: the summary and the selected ids
// are taken before the rows are replaced, and heights, column width and page are settled from the
// new rows afterwards.
void SentView::refresh()
{
    QList<SentRow> rows = m_reviewQuery.sentRows();
    // Has to read the rows before they are moved into the model below.
    m_header->setSubtitle(sentSummary(rows));
    // Naming the product helps only when rows can differ in it: with a filter set, or with fewer
    // than two products, the names are left out.
    const bool showProducts = !m_review.productFilter() && m_review.products().size() >= 2;
    // The selection is kept by row id across the rebuild.
    QSet<QString> selected;
    // The ids must come from the old rows, since a row number may mean another reply after
    // setRows().
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
        selected.insert(m_table->row(index.row()).id);
    m_table->setRows(std::move(rows), showProducts);
    // Looks up each id at its new position; a reply that is no longer listed drops out of the
    // selection.
    for (int i = 0; i < m_table->rows().size(); ++i)
        if (selected.contains(m_table->row(i).id))
            m_view->selectionModel()->select(
                m_table->index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Asks the delegate's sizeHint() for the rows just put in, which would otherwise keep the
    // default height.
    m_view->resizeRowsToContents();
    fitWhereColumn();
    // The cast gives both branches a common type, as neither widget's pointer converts to the
    // other's.
    m_stack->setCurrentWidget(m_table->rows().isEmpty() ? static_cast<QWidget*>(m_empty) : m_view);
}

void SentView::fitWhereColumn()
{
    // As wide as its widest place name needs, icon and margins included ("Hacker News" was cut at
    // the ideal 110), within the column's narrowest and widest.
    const QFontMetrics metrics(corvane::font(TextStyle::body));
    int widest = 0;
    for (const SentRow& row : m_table->rows())
        widest = std::max(widest, metrics.horizontalAdvance(ReviewQueue::sourceName(row.source)));
    // The margins, picture and gap as painted, plus one spare pixel. A widest name of 95 needs 130
    // and gets it; 50 needs 85 and gets the ideal 110; 120 needs 155 and is held to 140. With no
    // rows the ideal width stands.
    const int needed = 6 + iconSize + 7 + widest + 6 + 1;
    m_view->horizontalHeader()->resizeSection(
        SentTableModel::where, std::clamp(std::max(needed, whereIdealWidth), whereMinWidth, whereMaxWidth));
}

// True only for a path that leads to an existing file; a folder or a missing file counts as no
// proof.
bool SentView::proofShown(const SentRow& row)
{
    return row.proof && QFileInfo(*row.proof).isFile();
}

// Expects the full cell rectangle, with no margin taken off yet.
QRect SentView::proofRect(const QRect& cell)
{
    return QRect(cell.left() + 6, cell.center().y() - proofSide / 2, proofSide, proofSide);
}

// For a cell 100 wide starting at 400, the link begins at 406, or at 432 when the proof's 16
// pixels and the gap of 10 come first. It takes nearly all the rest of the cell, so the space
// after the word can be clicked too.
QRect SentView::openRect(const QRect& cell, bool withProof)
{
    const int left = cell.left() + 6 + (withProof ? proofSide + actionSpacing : 0);
    return QRect(left, cell.top(), cell.right() - left, cell.height());
}

// Does nothing for an index outside the table or a row whose address cannot be opened.
void SentView::openRow(int row)
{
    if (row < 0 || row >= m_table->rows().size())
        return;
    if (const std::optional<QUrl> url = SentTableModel::openURL(m_table->row(row)))
        Desktop::open(m_services.desktop.get(), *url);
}

void SentView::openSelection()
{
    QList<int> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty())
        return;
    // The selection model promises no order, so the topmost row is searched for; the check above
    // keeps the dereference off an empty list.
    openRow(*std::min_element(rows.begin(), rows.end()));
}

// The indexes must be valid in the current order, as they are not checked here. The caller has to
// show the menu or delete it, since it deletes itself only on closing.
QMenu* SentView::contextMenu(const QList<int>& rows)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (rows.isEmpty())
        return menu;
    const int first = *std::min_element(rows.begin(), rows.end());
    const SentRow row = m_table->row(first);
    // The address, like the proof's path below, is captured by value, so the action still works on
    // this row if the table is reloaded while the menu is open.
    if (const std::optional<QUrl> url = SentTableModel::openURL(row))
        menu->addAction(
            SentTexts::openPost(), this, [this, target = *url] { Desktop::open(m_services.desktop.get(), target); });
    if (row.proof)
        menu->addAction(SentTexts::showProof(), this, [this, path = *row.proof] { showProof(path); });
    return menu;
}

void SentView::contextMenuAt(const QPoint& position)
{
    const QModelIndex clicked = m_view->indexAt(position);
    if (!clicked.isValid())
        return;
    QList<int> rows;
    // A click on a selected row stands for the whole selection; a click on another row stands for
    // that row alone.
    if (m_view->selectionModel()->isRowSelected(clicked.row(), {})) {
        for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
            rows.append(index.row());
    } else {
        rows.append(clicked.row());
    }
    QMenu* menu = contextMenu(rows);
    // A menu that is not shown never closes, so its delete-on-close would not happen and it is
    // deleted here.
    if (menu->isEmpty()) {
        menu->deleteLater();
        return;
    }
    // Returns at once and leaves the menu open. The position is relative to the viewport, not to
    // the table's frame.
    menu->popup(m_view->viewport()->mapToGlobal(position));
}

// Keeps at most one proof sheet tracked: the earlier one is closed before the new one takes its
// place.
void SentView::showProof(const QString& path)
{
    if (m_proof)
        m_proof->close();
    auto* sheet
        = new ScreenshotSheet(path, { 820, 620 }, SentTexts::done(), ScreenshotSheet::Dismiss::confirm, window());
    sheet->setWindowTitle(SentTexts::proofScreenshot());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet deletes itself on closing, and the QPointer then turns null, so proofSheet() does
    // not return a dangling pointer.
    m_proof = sheet;
    presentSheet(sheet, SheetSize::given);
}

} // namespace corvane
