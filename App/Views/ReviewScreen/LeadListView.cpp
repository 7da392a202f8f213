#include "Views/ReviewScreen/LeadListView.h"

#include <QResizeEvent>

namespace corvane {

LeadListView::LeadListView(QWidget* parent)
    : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    // The list draws its own rounded selection on the screen's background.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void LeadListView::keyboardSearch(const QString&) { }

QModelIndex LeadListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex from = currentIndex();
    QModelIndex next = QListView::moveCursor(action, modifiers);
    if (!model())
        return next;
    const int step = (action == MoveUp || action == MovePageUp || action == MoveHome) ? -1 : 1;
    // Step on past rows that cannot be chosen; stay put when there is no lead that way.
    while (next.isValid() && !(model()->flags(next) & Qt::ItemIsSelectable))
        next = model()->index(next.row() + step, 0);
    if (!next.isValid() && (action == MoveHome || action == MoveEnd)) {
        next = model()->index(action == MoveHome ? 0 : model()->rowCount() - 1, 0);
        while (next.isValid() && !(model()->flags(next) & Qt::ItemIsSelectable))
            next = model()->index(next.row() - step, 0);
    }
    return next.isValid() ? next : from;
}

void LeadListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // A list flowing top to bottom lays its rows out again only when its height changes, but a
    // row's height follows the width (a title wraps onto a second line): rows measured at the
    // old width would overlap.
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
}

} // namespace corvane
