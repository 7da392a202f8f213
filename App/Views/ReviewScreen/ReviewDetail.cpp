/*
 * Builds the pane for one lead once, then refills the same widgets as the lead, the list order or
 * the model's state changes. The constructor, refresh and showAfresh store the new values and go
 * through showLead, which fills the header, quote, reply, rules and action bar from m_lead. Which
 * lead is being edited lives in the shared review state, and m_seenEditing remembers the last
 * value, so that the draft is loaded when editing begins and not on later refreshes. Saves and
 * rewrites run as coroutines that can outlast the pane or its lead, and they compare m_generation
 * before touching the pane again.
 */
#include "Views/ReviewScreen/ReviewDetail.h"

#include "Core/DetachedTask.h"
#include "Model/AppServices.h"
#include "Model/Ports/Desktop.h"
#include "Model/ReviewController.h"
#include "Model/ReviewNavigation.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewSnapshot.h"
#include "Model/ReviewState.h"
#include "Model/StillCurrent.h"
#include "Review/ReviewQueue.h"
#include "Views/ReviewScreen/ReviewActionBar.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/Sheets/QuestionSheet.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/PlatformIcon.h"
#include "Views/Theme/RelativeTime.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/Panel.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/Spinner.h"
#include "Views/Widgets/SymbolView.h"
#include "Views/Widgets/TintedIcon.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The text column stops growing at this width, in pixels.
constexpr int maxWidth = 720;

// Gives the post's address only when it parses strictly, has a host and is http or https. Anything
// else counts as no link: showLead hides the button and a click opens nothing.
std::optional<QUrl> postURL(const Lead& lead)
{
    if (!lead.url)
        return std::nullopt;
    const QUrl url(*lead.url, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return std::nullopt;
    return url;
}

// Reddit's "someone" becomes "u/someone" and X's becomes "@someone", while a name that already
// starts with its prefix stays as it is. Other sources get the bare name. An empty name would come
// out as the prefix alone, so meta asks for one only when there is an author.
QString authorWithPrefix(const Lead& lead)
{
    const QString author = lead.author.value_or(QString());
    const QString source = lead.source.value_or(QString());
    QString prefix;
    if (source == u"reddit")
        prefix = QStringLiteral("u/");
    else if (source == u"x" || source == u"instagram")
        prefix = QStringLiteral("@");
    if (prefix.isEmpty() || author.startsWith(prefix))
        return author;
    return prefix + author;
}

// The button has no parent here; it gets one when the layout holding it is installed on the
// column.
QToolButton* pagerButton(const QString& symbol, const QString& help)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    setTintedIcon(button, symbol, &Tints::secondary);
    button->setIconSize(QSize(13, 13));
    button->setToolTip(help);
    return button;
}

// An empty symbol leaves the icon out and the text starts at the edge. The text must stay a
// TextLabel inside the row, because shownRuleMessages finds it by that type.
QWidget* ruleRow(const QString& symbol, const QString& text, Tint tint)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!symbol.isEmpty())
        layout->addWidget(new SymbolView(symbol, 13, tint), 0, Qt::AlignTop);
    auto* label = new TextLabel(text, corvane::font(TextStyle::callout), tint);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

QColor selectedTint()
{
    return Brand::selected();
}

} // namespace

ReviewDetail::ReviewDetail(
    const ScreenParts& parts, const Lead& lead, QStringList order, std::function<void()> onDone, QWidget* parent)
    : QScrollArea(parent)
    , m_parts(parts)
    , m_lead(lead)
    , m_order(std::move(order))
    , m_onDone(std::move(onDone))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The lines below write to widgets, so they have to exist first.
    build();
    // A pane shown for a lead that is already being edited opens with its reply in the editor.
    m_seenEditing = m_parts.review.editingLeadID();
    // m_seenEditing already names this lead, so the next refresh sees no change and would not load
    // the draft; it has to go in here.
    if (m_seenEditing == m_lead.id)
        m_editor->setPlainText(m_lead.reply_draft.value_or(QString()));
    showLead();
}

ReviewDetail::~ReviewDetail()
{
    // m_question is a QPointer and turns null by itself once the sheet is destroyed, so this
    // reaches only one that still exists.
    if (m_question)
        m_question->deleteLater();
}

void ReviewDetail::build()
{
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* column = new QWidget;
    column->setMaximumWidth(maxWidth);
    auto* outer = new QHBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    // The column takes the width up to its maximum and the spacer gets the rest, which keeps the
    // text at the leading edge of a wide pane.
    outer->addWidget(column, 1);
    outer->addStretch(0);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(16);

    // Header row
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_icon = new PlatformIcon(ReviewQueue::sourceKey(m_lead), 15);
    m_meta = new TextLabel(QString(), corvane::font(TextStyle::subheadline), Tints::secondary);
    m_meta->setElide(Qt::ElideRight);
    m_position = new TextLabel(QString(), corvane::font(TextStyle::subheadline), Tints::secondary);
    m_position->setContentsMargins(0, 0, 4, 0);
    m_previous = pagerButton(QStringLiteral("chevron.up"), ReviewTexts::previousHelp());
    m_next = pagerButton(QStringLiteral("chevron.down"), ReviewTexts::nextHelp());
    for (auto [button, step] : { std::pair(m_previous, -1), std::pair(m_next, 1) }) {
        // The handler reads m_lead and m_order at the time of the click, so one connection serves
        // each lead the pane shows later.
        connect(button, &QToolButton::clicked, this,
            [this, step] { m_parts.reviewNavigation.focusLead(ReviewQueue::move(m_lead.id, step, m_order)); });
    }
    m_moreButton = new QToolButton;
    m_moreButton->setAutoRaise(true);
    setTintedIcon(m_moreButton, QStringLiteral("ellipsis.circle"), &Tints::secondary);
    m_moreButton->setIconSize(QSize(16, 16));
    m_moreButton->setToolTip(ReviewTexts::more());
    m_more = new QMenu(m_moreButton);
    openMenuOnClick(m_moreButton, m_more);
    buildMoreMenu();
    header->addWidget(m_icon);
    header->addWidget(m_meta, 1);
    auto* pager = new QHBoxLayout;
    pager->setSpacing(2);
    pager->addWidget(m_position);
    pager->addWidget(m_previous);
    pager->addWidget(m_next);
    header->addLayout(pager);
    header->addWidget(m_moreButton);
    layout->addLayout(header);

    // Title
    m_title = new TextLabel(QString(), systemFont(pointSize(TextStyle::title2), QFont::DemiBold));
    m_title->setWordWrap(true);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_title);

    // Quote with its bar on the leading edge
    m_quoteBlock = new QWidget;
    auto* quoteLayout = new QHBoxLayout(m_quoteBlock);
    quoteLayout->setContentsMargins(0, 0, 0, 0);
    quoteLayout->setSpacing(9);
    auto* bar = new corvane::Panel(1, &selectedTint);
    bar->setFixedWidth(3);
    m_quote = new TextLabel(QString(), corvane::font(TextStyle::body), Tints::secondary);
    m_quote->setMaxLines(8);
    m_quote->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    quoteLayout->addWidget(bar);
    quoteLayout->addWidget(m_quote, 1);
    layout->addWidget(m_quoteBlock);

    m_openPost = new LinkButton(QStringLiteral("arrow.up.right"), ReviewTexts::openPost());
    m_openPost->setFont(corvane::font(TextStyle::callout));
    connect(m_openPost, &QAbstractButton::clicked, this, [this] {
        // The address is worked out again from the current lead, which may have changed since the
        // button was made.
        if (const std::optional<QUrl> url = postURL(m_lead))
            Desktop::open(m_parts.services.desktop.get(), *url);
    });
    layout->addWidget(m_openPost, 0, Qt::AlignLeft);

    // Reply
    auto* replyLabel = new TextLabel(ReviewTexts::yourReply(), systemFont(13, QFont::DemiBold), Tints::secondary);
    replyLabel->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(replyLabel);
    m_reply = new corvane::Panel(12, &Brand::surface, &Brand::border, 1);
    auto* replyGrid = new QGridLayout(m_reply);
    replyGrid->setContentsMargins(16, 16, 16, 16);
    m_replyLabel = new TextLabel(QString(), corvane::font(TextStyle::body));
    m_replyLabel->setWordWrap(true);
    m_replyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_replyLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_spinner = new Spinner(16);
    m_spinner->hide();
    // Both go into the same grid cell, so the spinner lies over the middle of the reply while a
    // rewrite runs.
    replyGrid->addWidget(m_replyLabel, 0, 0);
    replyGrid->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
    layout->addWidget(m_reply);

    m_editorColumn = new QWidget;
    auto* editorLayout = new QVBoxLayout(m_editorColumn);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(4);
    auto* editorFrame = new corvane::Panel(8, &Brand::surface, &Brand::controlTint, 2);
    auto* frameLayout = new QVBoxLayout(editorFrame);
    frameLayout->setContentsMargins(8, 8, 8, 8);
    m_editor = new QPlainTextEdit;
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(corvane::font(TextStyle::body));
    // The frame adds a margin of 8 above and 8 below, so editor and frame together are at least
    // 160 high.
    m_editor->setMinimumHeight(160 - 16);
    m_editor->viewport()->setAutoFillBackground(false);
    // The frame behind it is the editor's background; the text keeps the look's own colour.
    QPalette clear = m_editor->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(clear);
    frameLayout->addWidget(m_editor);
    m_counter = new TextLabel(QString(), corvane::font(TextStyle::caption), Tints::secondary);
    editorLayout->addWidget(editorFrame);
    editorLayout->addWidget(m_counter, 0, Qt::AlignRight);
    // This also fires when the code itself sets or clears the text. The handler uses m_actionBar,
    // which is made further down, so nothing in build may change the editor's text before that.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        showCounter();
        m_actionBar->refresh(m_sendable);
    });
    layout->addWidget(m_editorColumn);

    m_rules = new QVBoxLayout;
    m_rules->setSpacing(6);
    layout->addLayout(m_rules);

    m_actionBar = new ReviewActionBar(m_parts, *this);
    layout->addWidget(m_actionBar);
    layout->addStretch(1);

    setWidget(holder);
}

// Joins the parts that are present, so a missing subreddit, author or time leaves no empty place
// between separators. The time found is used only when the lead has no posting time at all; if
// posted_at is set but gives no date, the time is left out.
QString ReviewDetail::meta(const AppServices& services, const Lead& lead)
{
    QStringList parts{ ReviewQueue::sourceName(ReviewQueue::sourceKey(lead)) };
    if (const std::optional<QString> subreddit = lead.subreddit(); subreddit && !subreddit->isEmpty())
        parts.append(QStringLiteral("r/") + *subreddit);
    if (lead.author && !lead.author->isEmpty())
        parts.append(authorWithPrefix(lead));
    const std::optional<QDateTime> when = lead.posted_at ? lead.postedDate() : lead.createdDate();
    if (when)
        parts.append(relative(when, *services.clock));
    return parts.join(ReviewTexts::separator());
}

// The messages are independent and can appear together. A lead whose site is not recognised counts
// as one the user posts by hand. The length is that of the saved reply, not of the text in the
// editor, so typing does not change these messages.
QStringList ReviewDetail::ruleMessages(const ReviewQuery& reviewQuery, const Lead& lead)
{
    QStringList messages;
    const std::optional<Site> site = siteFromSource(lead.source, lead.url);
    if (!site || !reviewQuery.postsTo(site))
        messages.append(ReviewTexts::postYourself());
    if (tooLong(lead))
        messages.append(ReviewTexts::tooLongForX(xLength(lead.reply_draft.value_or(QString()))));
    if (reviewQuery.needsReapproval(lead))
        messages.append(ReviewTexts::wordsChanged());
    return messages;
}

// Called again and again for the same lead, so it must not disturb typing. The draft is loaded
// only when the editing id has just turned to this lead: from none to this lead loads it, while
// this lead to this lead leaves the editor's text alone.
void ReviewDetail::refresh(const Lead& lead, QStringList order, std::function<void()> onDone, int sendable)
{
    m_lead = lead;
    m_order = std::move(order);
    m_onDone = std::move(onDone);
    m_sendable = sendable;
    const std::optional<QString> editing = m_parts.review.editingLeadID();
    const bool opened = editing != m_seenEditing && editing == m_lead.id;
    m_seenEditing = editing;
    // The editor is made visible before openEditor gives it the focus.
    showLead();
    if (opened)
        openEditor();
}

void ReviewDetail::showAfresh(const Lead& lead, QStringList order, std::function<void()> onDone, int sendable)
{
    // Raised first, so that a save or rewrite started for the earlier lead no longer counts as
    // current and cannot clear the flags of the new one.
    ++m_generation;
    // Closed while m_lead is still the lead the question was asked about.
    if (m_question)
        m_question->close();
    m_lead = lead;
    m_order = std::move(order);
    m_onDone = std::move(onDone);
    m_sendable = sendable;
    // Set directly rather than through setSaving, because showLead refreshes the action bar anyway
    // once the new lead is in place.
    m_saving = false;
    setRewriting(false);
    m_seenEditing = m_parts.review.editingLeadID();
    m_editor->clear();
    showLead();
    verticalScrollBar()->setValue(0);
    if (m_seenEditing == m_lead.id)
        openEditor();
}

void ReviewDetail::openEditor()
{
    m_editor->setPlainText(m_lead.reply_draft.value_or(QString()));
    // setPlainText leaves the cursor at the start; typing should go on after the draft.
    m_editor->moveCursor(QTextCursor::End);
    m_editor->setFocus(Qt::OtherFocusReason);
}

// Fills the widgets from m_lead, m_order and the model without loading the editor's text, so it
// can run while the user types.
void ReviewDetail::showLead()
{
    m_icon->setSource(ReviewQueue::sourceKey(m_lead));
    m_meta->setText(meta(m_parts.services, m_lead));
    const qsizetype index = m_order.indexOf(m_lead.id);
    const int position = index < 0 ? 1 : int(index) + 1;
    m_position->setText(ReviewTexts::position(position, int(m_order.size())));
    // A lead missing from the order counts as the first.
    m_previous->setEnabled(index > 0);
    // With three leads, index 2 shows position 3 and 2 < 2 turns this button off. A lead missing
    // from them has index -1, so it can go down but not up; with an empty order, -1 < -1 turns
    // this off too.
    m_next->setEnabled(index < m_order.size() - 1);
    m_title->setText(m_lead.cleanTitle());
    const QString quote = m_lead.quote.value_or(QString()).trimmed();
    m_quote->setText(quote);
    m_quoteBlock->setVisible(!quote.isEmpty());
    m_openPost->setVisible(postURL(m_lead).has_value());
    m_replyLabel->setText(m_lead.reply_draft.value_or(QString()));
    // The first action is the rewrite, because buildMoreMenu adds it first; an action put before
    // it would be switched here instead. An approved reply cannot be rewritten from the menu.
    m_more->actions().constFirst()->setEnabled(!m_parts.reviewQuery.isApproved(m_lead));
    showEditing();
    showRules();
    m_actionBar->refresh(m_sendable);
}

// Shows either the read-only reply or the editor, depending on whether the model's editing id is
// this lead.
void ReviewDetail::showEditing()
{
    const bool editing = m_parts.review.editingLeadID() == m_lead.id;
    m_reply->setVisible(!editing);
    m_editorColumn->setVisible(editing);
    showCounter();
}

// Runs on each change of the text as well as on a refresh. The length comes from xLength, not from
// the number of characters; 280 still has the normal colour and 281 the warning one.
void ReviewDetail::showCounter()
{
    const bool editing = m_parts.review.editingLeadID() == m_lead.id;
    m_counter->setVisible(editing && isX());
    if (!editing || !isX())
        return;
    const int length = xLength(draft());
    m_counter->setText(ReviewTexts::xCounter(length));
    m_counter->setTint(length > 280 ? &Brand::bad : &Tints::secondary);
}

void ReviewDetail::showRules()
{
    // takeAt hands over the layout item but not the widget it refers to, so each is deleted on its
    // own.
    while (QLayoutItem* item = m_rules->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList messages = ruleMessages(m_parts.reviewQuery, m_lead);
    for (const QString& message : messages) {
        // The icon and colour are chosen by comparing the finished text. The message about length
        // carries a number and cannot be matched that way, so it falls to the last branch, as
        // would a new kind of message.
        if (message == ReviewTexts::postYourself())
            m_rules->addWidget(ruleRow(QString(), message, &Tints::secondary));
        else if (message == ReviewTexts::wordsChanged())
            m_rules->addWidget(ruleRow(QStringLiteral("arrow.triangle.2.circlepath"), message, &Brand::warn));
        else
            m_rules->addWidget(ruleRow(QStringLiteral("exclamationmark.triangle.fill"), message, &Brand::bad));
    }
}

// The handlers read m_lead when an action is chosen, so the menu is built once and acts on the
// lead then shown. The rewrite has to stay the first action, since showLead finds it by position.
void ReviewDetail::buildMoreMenu()
{
    QAction* rewrite = m_more->addAction(ReviewTexts::rewriteWithAI());
    connect(rewrite, &QAction::triggered, this, &ReviewDetail::askRewrite);
    QAction* copy = m_more->addAction(ReviewTexts::copyReplyAndOpenThread());
    connect(copy, &QAction::triggered, this, [this] { m_parts.reviewController.copyAndOpen(m_lead); });
    m_more->addSeparator();
    QAction* posted = m_more->addAction(ReviewTexts::iPostedItMyself());
    connect(posted, &QAction::triggered, this, [this] {
        runDetached(m_parts.reviewController.setStatus(m_lead, LeadStatus::sent, QStringLiteral("manual")),
            "Marking a reply posted");
    });
    QAction* notFit = m_more->addAction(ReviewTexts::notAFit());
    connect(notFit, &QAction::triggered, this, [this] {
        runDetached(m_parts.reviewController.setStatus(m_lead, LeadStatus::optedOut, std::nullopt),
            "Marking a thread not a fit");
    });
}

// An unrecognised site is an empty optional, which never equals Site::x.
bool ReviewDetail::isX() const
{
    return siteFromSource(m_lead.source, m_lead.url) == Site::x;
}

QString ReviewDetail::draft() const
{
    return m_editor->toPlainText();
}

// A draft of spaces and line breaks alone counts as empty.
bool ReviewDetail::draftEmpty() const
{
    return draft().trimmed().isEmpty();
}

// Judges the text being typed with the same limit as the counter, so exactly 280 still passes.
bool ReviewDetail::draftTooLongForX() const
{
    return isX() && xLength(draft()) > 280;
}

// An empty std::function throws when called, hence the check.
void ReviewDetail::done()
{
    if (m_onDone)
        m_onDone();
}

// The bar reads the flag through saving(), so it is refreshed whenever the flag changes, with the
// last count it was given.
void ReviewDetail::setSaving(bool saving)
{
    m_saving = saving;
    m_actionBar->refresh(m_sendable);
}

// A second call while a save runs is ignored. The lead, the text and the follow-up are handed over
// as they are now, so a pane that moves on meanwhile does not change what is saved or what
// follows.
void ReviewDetail::save(bool approve)
{
    if (m_saving)
        return;
    // Set before the task starts: a coroutine that finishes without waiting would clear the flag
    // first, and it would then stay set.
    setSaving(true);
    runSave(m_lead, draft(), approve, m_onDone);
}

// The parameters are taken by value because they must outlive the wait in the coroutine's own
// frame. After a failed save the editor stays open with its text and only the saving flag is
// cleared. A save without approval closes the editor and stays on the lead; with approval onDone
// follows.
QCoro::Task<void> ReviewDetail::runSave(Lead lead, QString draft, bool approve, std::function<void()> onDone)
{
    // The review controller lives as long as the model, which the pane may not.
    ReviewController& reviewController = m_parts.reviewController;
    // Both references are taken before the wait, since m_parts goes away with the pane.
    ReviewNavigation& navigation = m_parts.reviewNavigation;
    const StillCurrent here(&reviewController);
    const StillCurrent still = StillCurrent(this, &m_generation);
    const bool saved = co_await reviewController.saveEdit(lead, draft, approve);
    // The pane may have gone meanwhile; the editor's end and the move on belong to the model.
    if (saved && here) {
        navigation.closeEditor();
        if (approve && onDone)
            onDone();
    }
    // Suppose the save began at generation 4 and the pane now shows another lead at 5: the flag
    // then belongs to that lead and is left alone.
    if (still)
        setSaving(false);
}

// One question at a time: while a sheet exists, asking again does nothing.
void ReviewDetail::askRewrite()
{
    if (m_question)
        return;
    PromptQuestion question;
    question.message = ReviewTexts::rewriteQuestion();
    question.informative = ReviewTexts::rewriteExplained();
    question.buttons = QStringList{ ReviewTexts::rewrite(), ReviewTexts::cancel() };
    m_question = new QuestionSheet(question, this);
    // Taken at once, from the button itself: a lead shown afresh closes the question unanswered.
    connect(m_question, &QDialog::finished, this, [this, sheet = m_question.data()] {
        // Answers are counted in the order of the buttons list, so 0 is the rewrite button.
        if (sheet->answer() == 0)
            startRewrite();
    });
    QuestionSheet::present(m_question);
}

// The spinner lies in the read-only panel, which is hidden during editing, so the editor is closed
// to show it. The flag goes up before the task starts, so that a task ending at once can still
// clear it.
void ReviewDetail::startRewrite()
{
    setRewriting(true);
    m_parts.reviewNavigation.closeEditor();
    runDetached(runRewrite(m_lead), "A rewrite of the reply");
}

// Takes its own copy of the lead, as the pane may show another one before the rewrite ends. It
// changes nothing in the pane but the rewriting flag and its look.
QCoro::Task<void> ReviewDetail::runRewrite(Lead lead)
{
    const StillCurrent still = StillCurrent(this, &m_generation);
    co_await m_parts.reviewController.rewrite(lead);
    if (still)
        setRewriting(false);
}

// The widget owns its graphics effect: setting a new one or null deletes the one before, so no
// pointer to it is kept.
void ReviewDetail::setRewriting(bool rewriting)
{
    m_rewriting = rewriting;
    if (rewriting) {
        auto* fade = new QGraphicsOpacityEffect(m_replyLabel);
        fade->setOpacity(0.4);
        m_replyLabel->setGraphicsEffect(fade);
    } else {
        m_replyLabel->setGraphicsEffect(nullptr);
    }
    m_spinner->setVisible(rewriting);
}

QString ReviewDetail::metaText() const
{
    return m_meta->text();
}

QString ReviewDetail::positionText() const
{
    return m_position->text();
}

QAbstractButton* ReviewDetail::previousButton() const
{
    return m_previous;
}

QAbstractButton* ReviewDetail::nextButton() const
{
    return m_next;
}

QString ReviewDetail::titleText() const
{
    return m_title->text();
}

// Uses isHidden, which tells whether the block itself was hidden, rather than isVisible, which is
// also false while the whole pane is off screen.
std::optional<QString> ReviewDetail::quoteText() const
{
    if (m_quoteBlock->isHidden())
        return std::nullopt;
    return m_quote->text();
}

std::optional<QString> ReviewDetail::replyText() const
{
    if (m_reply->isHidden())
        return std::nullopt;
    return m_replyLabel->text();
}

std::optional<QString> ReviewDetail::counterText() const
{
    if (m_counter->isHidden())
        return std::nullopt;
    return m_counter->text();
}

QColor ReviewDetail::counterColor() const
{
    return m_counter->color();
}

// Reads the texts back from the rows in the layout, so it reports what showRules last put there.
QStringList ReviewDetail::shownRuleMessages() const
{
    QStringList texts;
    for (int i = 0; i < m_rules->count(); ++i)
        if (const QWidget* row = m_rules->itemAt(i)->widget())
            if (const auto* label = row->findChild<TextLabel*>())
                texts.append(label->text());
    return texts;
}

} // namespace corvane
