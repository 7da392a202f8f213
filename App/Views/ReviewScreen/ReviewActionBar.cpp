/*
 * Shows the row of controls for the lead in the detail pane, in one of four forms: skipped, being
 * edited, approved or still to review. refresh() works out the form from the model and rebuilds
 * the row only when the form, or whether the lead's site is posted to, has changed. update() then
 * runs every time and sets what can change within a form, such as enabled buttons and the approved
 * note. Handlers ask the pane for its lead at the click, so a row can serve many leads. While
 * editing, fitHint() shows the hint only if the buttons leave room.
 */
#include "Views/ReviewScreen/ReviewActionBar.h"

#include "Core/DetachedTask.h"
#include "Model/Ports/RunStatus.h"
#include "Model/PostingState.h"
#include "Model/ReviewController.h"
#include "Model/ReviewNavigation.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewSnapshot.h"
#include "Model/ReviewState.h"
#include "Model/SendCount.h"
#include "Review/ReviewQueue.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/ReviewScreen/SendButton.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ControlSize.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

namespace corvane {

namespace {

// A line of the bar beside its buttons: it wraps when the pane is narrow (the Claude panel open
// beside it), so the buttons keep their room and are never pushed out of sight.
TextLabel* barLine(const QString& text, const QFont& font, Tint tint = Tints::text)
{
    auto* line = new TextLabel(text, font, tint);
    line->setWordWrap(true);
    return line;
}

// A standard button of the bar, as tall as the primary one beside it.
QPushButton* plainButton(const QString& title)
{
    auto* button = new QPushButton(title);
    button->setFont(systemFont(13));
    button->setMinimumHeight(30);
    // A fixed width means that the text lines give way when the bar narrows, not the buttons.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

// Makes an empty row only. The buttons come with the first refresh(), once the state of the pane's
// lead is worked out.
ReviewActionBar::ReviewActionBar(const ScreenParts& parts, ReviewDetail& detail, QWidget* parent)
    : QWidget(parent)
    , m_parts(parts)
    , m_detail(detail)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 4, 0, 0);
    m_layout->setSpacing(8);
    setControlSize(this, ControlSize::large);
}

// The order of the tests decides when several hold: an approved lead that is open in the editor
// counts as editing, and a skipped one stays skipped even then.
ReviewActionBar::State ReviewActionBar::stateNow() const
{
    const Lead& lead = m_detail.lead();
    if (ReviewQueue::isSkipped(lead, m_parts.review.localSkips()))
        return State::skipped;
    if (m_parts.review.editingLeadID() == lead.id)
        return State::editing;
    if (m_parts.reviewQuery.isApproved(lead))
        return State::approved;
    return State::toReview;
}

bool ReviewActionBar::postsToSite() const
{
    const Lead& lead = m_detail.lead();
    return m_parts.reviewQuery.postsTo(siteFromSource(lead.source, lead.url));
}

// Gives the first reason that applies, from the broadest down: the site is not posted to at all,
// sending is refused as a whole, this lead is held back, and otherwise it goes with the next send.
// It reads m_posts, so refresh() must have set that first. Without a status port the lead's own
// hold is not looked up.
QString ReviewActionBar::approvedNote() const
{
    if (!m_posts)
        return ReviewTexts::approvedPostYourself();
    if (const std::optional<SendRefusal> refused = m_parts.reviewQuery.sendCount().refusal())
        return ReviewTexts::approvedHeld(ReviewTexts::cantSendNow(refused->brief));
    if (m_parts.status)
        if (const std::optional<QString> held
            = m_parts.status->heldReason(m_detail.lead(), m_parts.review.productFilter()))
            return ReviewTexts::approvedHeld(*held);
    return ReviewTexts::approvedPostsWithSend();
}

void ReviewActionBar::refresh(int sendable)
{
    const State state = stateNow();
    const bool posts = postsToSite();
    // m_built forces the first build, when m_state and m_posts hold nothing worked out yet. Both
    // are stored before rebuild(), which reads them to choose the controls.
    if (!m_built || state != m_state || posts != m_posts) {
        m_state = state;
        m_posts = posts;
        m_built = true;
        rebuild();
    }
    update(sendable);
}

void ReviewActionBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHint();
}

// The hint is left out of the sum, so the result does not depend on whether it is showing now.
// With buttons of 100, 70, 60 and 110, no side margins and a spacing of 8, the sum is 340 + 32 =
// 372; a hint needing 90 then shows from a width of 462. In the other states there is no hint and
// nothing to do.
void ReviewActionBar::fitHint()
{
    if (!m_hint)
        return;
    const QMargins margins = m_layout->contentsMargins();
    int buttons = margins.left() + margins.right();
    for (int i = 0; i < m_layout->count(); ++i) {
        QLayoutItem* item = m_layout->itemAt(i);
        if (item->widget() == m_hint || item->isEmpty())
            continue;
        buttons += item->minimumSize().width() + m_layout->spacing();
    }
    m_hint->setVisible(width() >= buttons + m_hint->minimumSizeHint().width());
}

void ReviewActionBar::rebuild()
{
    // Cleared before the widgets are deleted, and set again only by the state that makes them, so
    // a null pointer means that the present row has no such control.
    m_send = nullptr;
    m_approvedNote = nullptr;
    m_hint = nullptr;
    m_save = m_approve = m_moveBack = nullptr;
    // Only the screen's own refresh rebuilds, never a click of one of these buttons, so they can
    // go at once.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Every control acts on the lead the pane shows when it is pressed: the pane moves from lead
    // to lead without the bar being built again while the state stays the same.
    ReviewController* review = &m_parts.reviewController;
    ReviewNavigation* navigation = &m_parts.reviewNavigation;
    ReviewDetail* detail = &m_detail;

    switch (m_state) {
    case State::skipped: {
        m_layout->addWidget(barLine(ReviewTexts::skippedStays(), corvane::font(TextStyle::body), Tints::secondary), 1);
        m_layout->addStretch(1);
        auto* back = new PrimaryButton(ReviewTexts::moveBackToReview());
        connect(back, &QAbstractButton::clicked, this,
            [review, detail] { runDetached(review->moveBack(detail->lead()), "Moving a reply back"); });
        m_layout->addWidget(back);
        break;
    }
    case State::editing: {
        m_hint = barLine(ReviewTexts::editingHint(), corvane::font(TextStyle::callout), Tints::secondary);
        // It never widens the bar: the bar is as wide as the pane, and the hint shows in what the
        // buttons leave.
        QSizePolicy policy = m_hint->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        m_hint->setSizePolicy(policy);
        m_layout->addWidget(m_hint, 1);
        auto* rewrite = plainButton(ReviewTexts::rewriteForMe());
        rewrite->setFlat(true);
        connect(rewrite, &QAbstractButton::clicked, detail, &ReviewDetail::askRewrite);
        auto* cancel = plainButton(ReviewTexts::cancel());
        connect(cancel, &QAbstractButton::clicked, this, [navigation] { navigation->closeEditor(); });
        // Owned by the Cancel button, so Escape is taken only while this row exists. It works from
        // anywhere in the window, the text field included, and goes through the button's click to
        // share its handler.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), cancel);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, cancel, &QAbstractButton::click);
        auto* save = plainButton(ReviewTexts::save());
        m_save = save;
        // Save and Approve call the same method; only the flag tells them apart.
        connect(save, &QAbstractButton::clicked, detail, [detail] { detail->save(false); });
        auto* approve = new PrimaryButton(QStringLiteral("checkmark"), ReviewTexts::approve());
        m_approve = approve;
        connect(approve, &QAbstractButton::clicked, detail, [detail] { detail->save(true); });
        // Ctrl+Return belongs to the editor while it is open; the Send button gives it up meanwhile.
        for (const QKeySequence& keys :
            { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
            // One shortcut for the main Return key and one for Enter on the keypad. Both belong to
            // the Approve button and end with it.
            auto* shortcut = new QShortcut(keys, approve);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, approve, [approve] {
                // The keys obey the same limits as the mouse: update() disables the button while a
                // save runs or the draft is empty or too long, and then they do nothing.
                if (approve->isEnabled())
                    approve->click();
            });
        }
        // The casts give the list a single element type, which the loop needs because the buttons
        // are of different classes.
        for (QWidget* button : { static_cast<QWidget*>(rewrite), static_cast<QWidget*>(cancel),
                 static_cast<QWidget*>(save), static_cast<QWidget*>(approve) })
            m_layout->addWidget(button);
        break;
    }
    case State::approved: {
        auto* mark = new SymbolView(QStringLiteral("checkmark.circle.fill"), 15, &Brand::accent);
        m_layout->addWidget(mark);
        m_approvedNote = barLine(approvedNote(), corvane::font(TextStyle::body));
        m_layout->addWidget(m_approvedNote, 1);
        m_layout->addStretch(1);
        auto* back = plainButton(ReviewTexts::moveBack());
        m_moveBack = back;
        connect(back, &QAbstractButton::clicked, this,
            [review, detail] { runDetached(review->moveBack(detail->lead()), "Moving a reply back"); });
        m_layout->addWidget(back);
        // Where the app posts to the site, the row ends in the Send button. Elsewhere the user
        // posts by hand, so it offers to copy the reply and open the thread, and to record it as
        // sent, marked "manual".
        if (m_posts) {
            m_send = new SendButton(m_parts, SendButton::Style::prominent, false);
            m_layout->addWidget(m_send);
        } else {
            auto* posted = plainButton(ReviewTexts::iPostedIt());
            connect(posted, &QAbstractButton::clicked, this, [review, detail] {
                runDetached(review->setStatus(detail->lead(), LeadStatus::sent, QStringLiteral("manual")),
                    "Marking a reply posted");
            });
            auto* copy
                = new PrimaryButton(QStringLiteral("doc.on.doc"), mnemonicSafe(ReviewTexts::copyAndOpenThread()));
            connect(copy, &QAbstractButton::clicked, this, [review, detail] { review->copyAndOpen(detail->lead()); });
            m_layout->addWidget(posted);
            m_layout->addWidget(copy);
        }
        break;
    }
    case State::toReview: {
        m_layout->addStretch(1);
        auto* skip = plainButton(ReviewTexts::skip());
        // The lead is read before done() is called, so the skip applies to the reply that was on
        // show at the click, whatever done() moves to. Approve below keeps the same order.
        connect(skip, &QAbstractButton::clicked, detail, [review, detail] {
            runDetached(review->skip(detail->lead()), "Skipping a reply");
            detail->done();
        });
        auto* edit = plainButton(ReviewTexts::edit());
        connect(
            edit, &QAbstractButton::clicked, this, [navigation, detail] { navigation->openEditor(detail->lead().id); });
        // Qt reads a single "&" in a button's text as a shortcut mark, so the title is escaped
        // here and button() undoes that when comparing.
        auto* approve = new PrimaryButton(QStringLiteral("checkmark"), mnemonicSafe(ReviewTexts::approveAndNext()));
        m_approve = approve;
        approve->setToolTip(ReviewTexts::approveAndNextHelp());
        connect(approve, &QAbstractButton::clicked, detail, [review, detail] {
            runDetached(review->approve(detail->lead(), QStringLiteral("app")), "Approving a reply");
            detail->done();
        });
        m_layout->addWidget(skip);
        m_layout->addWidget(edit);
        m_layout->addWidget(approve);
        break;
    }
    }
    // A rebuild need not change the bar's width, so no resize event can be counted on to fit the
    // new hint.
    fitHint();
}

// Relies on m_state naming the row that rebuild() made last: the pointers used in each case are
// set only for that state. `sendable` matters only to an approved lead with a Send button.
void ReviewActionBar::update(int sendable)
{
    switch (m_state) {
    case State::editing: {
        const bool saving = m_detail.saving();
        const bool empty = m_detail.draftEmpty();
        m_save->setText(saving ? ReviewTexts::saving() : ReviewTexts::save());
        m_save->setEnabled(!saving && !empty);
        // Approve is stricter than Save: a draft too long for X can still be saved and shortened
        // later, but not approved.
        m_approve->setEnabled(!saving && !empty && !m_detail.draftTooLongForX());
        break;
    }
    case State::approved:
        // Written anew each time, since a refusal or a hold can come and go while the lead stays
        // approved.
        m_approvedNote->setText(approvedNote());
        // An approved reply cannot be pulled back while a send is running.
        m_moveBack->setEnabled(!m_parts.posting.isSending());
        if (m_send)
            m_send->refresh(sendable);
        break;
    case State::toReview:
        m_approve->setEnabled(!tooLong(m_detail.lead()));
        break;
    case State::skipped:
        break;
    }
}

// Finds a button by the title as the user reads it: a text stored as "A && B" answers to "A & B".
// It searches children at any depth, returns the first match and gives null when there is none.
QAbstractButton* ReviewActionBar::button(const QString& title) const
{
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        QString shown = button->text();
        shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (shown == title)
            return button;
    }
    return nullptr;
}

// Goes through the row itself, left to right. Stretches have no widget and fall through both
// casts. SendButton has a branch of its own because it is not a QAbstractButton and gives its text
// through title().
QStringList ReviewActionBar::buttonTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget* widget = m_layout->itemAt(i)->widget();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QString shown = button->text();
            shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
            titles.append(shown);
        } else if (auto* send = qobject_cast<SendButton*>(widget)) {
            titles.append(send->title());
        }
    }
    return titles;
}

// Picks the text lines out of the row by type alone, so an editing hint that fitHint() has hidden
// is listed too.
QStringList ReviewActionBar::notes() const
{
    QStringList texts;
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto* label = qobject_cast<TextLabel*>(m_layout->itemAt(i)->widget()))
            texts.append(label->text());
    return texts;
}

} // namespace corvane
