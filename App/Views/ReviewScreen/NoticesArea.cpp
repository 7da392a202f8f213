/*
 * Keeps a stack of notice cards in step with the model. refresh() goes through the kinds of notice
 * in order, makes a card when its condition first holds, keeps it while the condition lasts and
 * drops it afterwards, so a card's own state survives from one refresh to the next. The cards sit
 * in padding holders, and the holders to show are gathered in a list that place() lays out from
 * scratch. fitHeight() then sizes the scroll area to its content, up to a limit, and runs again on
 * a resize because wrapped text changes height with width.
 */
#include "Views/ReviewScreen/NoticesArea.h"

#include "Core/AutoPostSetting.h"
#include "Model/AppServices.h"
#include "Model/NavigationState.h"
#include "Model/Ports/InterruptedRun.h"
#include "Model/Ports/RunStatus.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/SettingsController.h"
#include "Views/ReviewScreen/NeedsYouCard.h"
#include "Views/ReviewScreen/ReviewNote.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/ReviewScreen/RunPanel.h"
#include "Views/ReviewScreen/SetupNudge.h"
#include "Views/ReviewScreen/SiteNoticeCard.h"
#include "Views/ReviewScreen/TutorialCard.h"
#include "Views/ScreenParts.h"
#include "Views/Widgets/Divider.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr int maxHeight = 260;

// Puts away a holder and what it pads. Deleted later: a card's menu may be open in its own
// event loop when the model takes the card's item away.
void discard(QWidget* holder)
{
    holder->hide();
    holder->setParent(nullptr);
    holder->deleteLater();
}

// Takes the pointer by reference to null it, which is what makes a later refresh build a new card.
// The item must have been through padded(): its parent is taken for the holder and goes with it. A
// null item is left alone, so callers need not check.
template <class T> void drop(T*& item)
{
    if (!item)
        return;
    discard(item->parentWidget());
    item = nullptr;
}

} // namespace

// m_column is built on m_content, so the members must stay declared in that order.
NoticesArea::NoticesArea(const ScreenParts& parts, QWidget* parent)
    : QWidget(parent)
    , m_parts(parts)
    , m_scroll(new QScrollArea)
    , m_content(new QWidget)
    , m_column(new QVBoxLayout(m_content))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_scroll->setWidget(m_content);
    // The content takes the viewport's width, so long notes wrap instead of running off to a side
    // that has no scroll bar.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // setWidget() turns this on for the widget it takes, so it can only be switched off after that
    // call.
    m_content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scroll);
    layout->addWidget(new Divider(Qt::Horizontal));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

// The holder is a child of m_content and the item becomes a child of the holder, so
// item->parentWidget() is the handle that refresh() orders and discards. The item is the layout's
// only entry, which items() relies on to get from a holder back to its item.
QWidget* NoticesArea::padded(QWidget* item, int horizontal, int vertical)
{
    auto* holder = new QWidget(m_content);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->addWidget(item);
    return holder;
}

void NoticesArea::refresh(int approved)
{
    // Kept for the "show all" switch below, which refreshes from a card and has no count of its
    // own.
    m_approved = approved;
    // Pointers, because the click handlers below capture them by value and run after this call has
    // returned.
    PreferencesState* preferences = &m_parts.preferences;
    PostingState& posting = m_parts.posting;
    const Prefs& prefs = preferences->prefs();
    InterruptedRun* interruptedRun = m_parts.services.posting.interrupted.get();
    const RunStatus* status = m_parts.services.posting.status.get();
    SettingsController* settings = &m_parts.settingsController;
    QList<QWidget*> order;

    if (m_parts.navigation.tutorialCard()) {
        if (!m_tutorialCard) {
            m_tutorialCard = new TutorialCard(m_parts.settingsController);
            padded(m_tutorialCard, 20, 6);
        }
        order.append(m_tutorialCard->parentWidget());
    } else {
        drop(m_tutorialCard);
    }

    if (prefs.autoPostOffNote) {
        if (!m_autoPostNote) {
            m_autoPostNote = new ReviewNote(QStringLiteral("hand.raised.circle.fill"), AutoPostSetting::offNote());
            connect(m_autoPostNote->addButton(ReviewTexts::turnOnInSettings(), true), &QAbstractButton::clicked, this,
                [settings] { settings->openSettings(SettingsTab::posting, QStringLiteral("autoPost")); });
            connect(m_autoPostNote->addButton(ReviewTexts::gotIt(), false), &QAbstractButton::clicked, this,
                [preferences] { preferences->updatePrefs([](Prefs& prefs) { prefs.autoPostOffNote = false; }); });
            padded(m_autoPostNote, 20, 6);
        }
        order.append(m_autoPostNote->parentWidget());
    } else {
        drop(m_autoPostNote);
    }

    // The note gets its text when it is made, so a new text needs a new note: with "A" on show and
    // "B" in the model, the old one is dropped here and built again below.
    const std::optional<QString>& interrupted = posting.interruptedNote();
    if (!interrupted || *interrupted != m_interruptedText)
        drop(m_interruptedNote);
    if (interrupted) {
        if (!m_interruptedNote) {
            m_interruptedText = *interrupted;
            m_interruptedNote = new ReviewNote(QStringLiteral("arrow.clockwise.circle.fill"), *interrupted);
            QAbstractButton* resume = m_interruptedNote->addButton(ReviewTexts::continueRun(), true);
            resume->setObjectName(QStringLiteral("continue"));
            connect(resume, &QAbstractButton::clicked, this, [interruptedRun] {
                if (interruptedRun)
                    interruptedRun->continueAfterInterruption();
            });
            connect(m_interruptedNote->addButton(ReviewTexts::gotIt(), false), &QAbstractButton::clicked, this,
                [settings] { settings->dismissInterruptedNote(); });
            padded(m_interruptedNote, 20, 6);
        }
        // Found by the object name set above, since the note outlives this call while the chance
        // to continue comes and goes. The button shows only when nothing is being sent, both ports
        // exist, no refusal stands and sendTries() is not empty.
        auto* resume = m_interruptedNote->findChild<QAbstractButton*>(QStringLiteral("continue"));
        resume->setVisible(!posting.isSending() && interruptedRun && status && !interruptedRun->sendRefusal()
            && !status->sendTries(std::nullopt).isEmpty());
        order.append(m_interruptedNote->parentWidget());
    }

    if (posting.isSending() || posting.lastRunEnd()) {
        if (!m_runPanel) {
            m_runPanel = new RunPanel(posting, m_parts.settingsController, *preferences, m_parts.services);
            padded(m_runPanel, 20, 10);
        }
        m_runPanel->refresh();
        order.append(m_runPanel->parentWidget());
    } else {
        drop(m_runPanel);
    }

    const QList<SiteNotice>& notices = posting.siteNotices();
    // Cards match notices by position. At the first difference, that card and those after it are
    // dropped and rebuilt: with cards A, B, C and notices A, C, A stays, C and B go, and a new C
    // is made. The loop after this one removes cards beyond the end of a shorter list.
    for (qsizetype i = 0; i < notices.size(); ++i) {
        if (i < m_noticeCards.size() && m_noticeCards.at(i)->notice() == notices.at(i))
            continue;
        while (m_noticeCards.size() > i) {
            SiteNoticeCard* card = m_noticeCards.takeLast();
            drop(card);
        }
        auto* card = new SiteNoticeCard(m_parts.services.posting.notices.get(), notices.at(i));
        padded(card, 20, 6);
        m_noticeCards.append(card);
    }
    while (m_noticeCards.size() > notices.size()) {
        SiteNoticeCard* card = m_noticeCards.takeLast();
        drop(card);
    }
    for (SiteNoticeCard* card : std::as_const(m_noticeCards))
        order.append(card->parentWidget());

    const QList<NeedsYou> needs = status ? status->needsYou() : QList<NeedsYou>();
    // Folds again once there is nothing to unfold, so a second item arriving later starts out
    // hidden behind "more".
    if (needs.size() <= 1)
        m_showAllNeeds = false;
    // Folded, three items give one card whose `more` is 2; unfolded, they give three cards, and
    // the first still carries the 2.
    const qsizetype shown = m_showAllNeeds ? needs.size() : std::min<qsizetype>(needs.size(), 1);
    QList<NeedsYouCard*> cards;
    for (qsizetype i = 0; i < shown; ++i) {
        const NeedsYou& item = needs.at(i);
        const int more = i == 0 ? int(needs.size()) - 1 : 0;
        // Matched by item, not by position, so a card survives when those before it are settled. A
        // reused card leaves m_needCards, so equal items cannot share one and what remains at the
        // end is out of date.
        auto reuse = std::find_if(
            m_needCards.begin(), m_needCards.end(), [&](NeedsYouCard* card) { return card->item() == item; });
        if (reuse != m_needCards.end()) {
            (*reuse)->refresh(more, m_showAllNeeds);
            cards.append(*reuse);
            m_needCards.erase(reuse);
            continue;
        }
        // This runs inside a call from the card itself. Its refresh may discard that very card,
        // which works because discard() defers the deletion.
        auto* card = new NeedsYouCard(m_parts, item, more, m_showAllNeeds, [this] {
            m_showAllNeeds = !m_showAllNeeds;
            refresh(m_approved);
        });
        padded(card, 0, 0);
        cards.append(card);
    }
    for (NeedsYouCard* card : std::as_const(m_needCards))
        discard(card->parentWidget());
    m_needCards = cards;
    for (NeedsYouCard* card : std::as_const(m_needCards))
        order.append(card->parentWidget());

    if (SetupNudge::wanted(*preferences, approved)) {
        if (!m_nudge) {
            m_nudge = new SetupNudge(*preferences, m_parts.settingsController);
            padded(m_nudge, 20, 10);
        }
        m_nudge->refresh();
        order.append(m_nudge->parentWidget());
    } else {
        drop(m_nudge);
    }

    place(order);
}

// Deleting a layout item leaves its widget alone, so emptying the column costs no card. Hiding the
// whole area when nothing is listed takes the divider along.
void NoticesArea::place(const QList<QWidget*>& order)
{
    // Laid out afresh each time: a holder deleted above may share its address with a new one.
    while (QLayoutItem* item = m_column->takeAt(0))
        delete item;
    // A holder made while the area is on screen would only show later, after the height below
    // had been fitted without it.
    for (QWidget* holder : order) {
        m_column->addWidget(holder);
        holder->show();
    }
    // The items keep to the top with a stretch under them, not by aligning the column: an aligned
    // column gets only the height its items would like at a width of their own choosing, so a
    // note that wraps onto more lines at the real width was cut.
    m_column->addStretch(1);
    m_order = order;
    m_empty = order.isEmpty();
    setVisible(!m_empty);
    fitHeight();
}

void NoticesArea::fitHeight()
{
    // Height depends on width because notes wrap, so the real viewport width is used, or the
    // area's own while the viewport has none. Content of 180 gives a height of 180 and no bar;
    // content of 400 gives 260 and a bar.
    const int width = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : this->width();
    const int content
        = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    m_scroll->setFixedHeight(std::min(content, maxHeight));
    m_scroll->setVerticalScrollBarPolicy(content > maxHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void NoticesArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

void NoticesArea::reset()
{
    if (m_runPanel) {
        // Taken off the list first, because items() follows each pointer in it.
        m_order.removeAll(m_runPanel->parentWidget());
        drop(m_runPanel);
    }
    m_showAllNeeds = false;
}

QList<QWidget*> NoticesArea::items() const
{
    QList<QWidget*> shown;
    for (QWidget* holder : m_order)
        if (QLayout* layout = holder->layout(); layout && layout->count() > 0)
            shown.append(layout->itemAt(0)->widget());
    return shown;
}

} // namespace corvane
