/*
 * Shows a conversation between the user and Claude, with a connection status above it and a field
 * to write in below. The list is never patched: a change of messages, or of the connection,
 * deletes all rows and builds them again from the settings controller. Sending only hands the
 * draft to that controller, and the list changes when the notice state signals a new version. The
 * rows, the texts recorded in `m_shown` and the labels in `m_bubbleTexts` are therefore renewed
 * together, and `m_connected` has to be current before a rebuild because the captions read it.
 */
#include "Views/Claude/ClaudePanel.h"

#include "Core/Telemetry.h"
#include "Model/AppServices.h"
#include "Model/ModelTexts.h"
#include "Model/NoticeState.h"
#include "Model/Ports/ClaudeAccess.h"
#include "Model/Ports/ClaudeMessage.h"
#include "Model/SettingsController.h"
#include "Views/Claude/ClaudeTexts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/RelativeTime.h"
#include "Views/Theme/Tone.h"
#include "Views/Widgets/Divider.h"
#include "Views/Widgets/Panel.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/StatusDot.h"
#include "Views/Widgets/SymbolView.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>

namespace corvane {

namespace {

// Longer drafts scroll inside the field instead of making it taller.
constexpr int maxFieldLines = 4;
constexpr qreal fieldPadding = 9;
// Used both to build a bubble and to work out its width in `fitBubbles`, as is the padding below.
constexpr int bubbleInset = 30;
constexpr int bubblePaddingX = 11;

// Blanks and tabs only: a draft of line breaks still counts as something to send.
bool blank(const QString& text)
{
    for (const QChar c : text)
        if (c != u' ' && c != u'\t')
            return false;
    // An empty text gets here too, so it counts as blank.
    return true;
}

} // namespace

MessageField::MessageField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFont(systemFont(13.5));
    setFrameShape(QFrame::NoFrame);
    setPlaceholderText(ClaudeTexts::placeholder());
    // Tab moves on to the next widget instead of typing a tab.
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a fixed vertical policy the layout uses the height from `sizeHint` exactly. That height
    // follows the text, so each change has to announce new geometry, as the connection below does.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    // `sizeHint` counts line heights only, so the document must not add a margin of its own.
    document()->setDocumentMargin(0);
    connect(this, &QPlainTextEdit::textChanged, this, &QWidget::updateGeometry);
}

int MessageField::lines() const
{
    // Counts lines as displayed, not paragraphs: one paragraph wrapped over three lines and an
    // empty one make 4. A block not laid out yet has no lines and counts as 1. Six lines are cut
    // to 4.
    int count = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        count += block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
    return std::clamp(count, 1, maxFieldLines);
}

QSize MessageField::sizeHint() const
{
    return { 200, lines() * fontMetrics().lineSpacing() + 2 };
}

void MessageField::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Shift lets the key through to the editor, which then breaks the line. Return with
    // another modifier sends, as does Enter on the number pad.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

ClaudePanel::ClaudePanel(
    NoticeState& notices, const AppServices& services, SettingsController& settingsController, QWidget* parent)
    : QWidget(parent)
    , m_notices(notices)
    , m_services(services)
    , m_settingsController(settingsController)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header());
    column->addWidget(new Divider(Qt::Horizontal, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because `setWidget` below hands it to the scroll area, which then owns
    // it.
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(14, 14, 14, 14);
    m_rows->setSpacing(10);
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll, 1);
    // The newest row is scrolled to once the list has its new height.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        // The flag stays set after the first jump, so further changes of the range end at the
        // bottom too, until `showEvent` clears it.
        if (m_pendingScroll)
            m_scroll->verticalScrollBar()->setValue(maximum);
    });

    column->addWidget(new Divider(Qt::Horizontal, this));
    column->addWidget(inputArea());

    connect(&notices, &NoticeState::lastClaudeCallChanged, this, &ClaudePanel::followConnection);
    connect(&notices, &NoticeState::messagesVersionChanged, this, &ClaudePanel::followMessages);
    // Set before the first `followConnection`, which then sees no change and skips its own
    // rebuild, so the list is built once. Both calls need the widgets made above.
    m_connected = notices.lastClaudeCall().has_value();
    followConnection();
    rebuild();
}

QWidget* ClaudePanel::header()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("sparkles"), 16, Brand::accent, bar));
    auto* title = new QLabel(ClaudeTexts::panelTitle(), bar);
    title->setFont(systemFont(16, QFont::DemiBold));
    tone(title, Brand::Color::text);
    row->addWidget(title);
    row->addStretch();
    m_dot = new StatusDot(false, bar);
    row->addWidget(m_dot);
    m_status = new QLabel(bar);
    m_status->setFont(systemFont(11.5));
    tone(m_status, Brand::Color::muted);
    row->addWidget(m_status);
    return bar;
}

QWidget* ClaudePanel::inputArea()
{
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* frame = new Panel(8, Brand::surface, Brand::border, 1, area);
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(int(fieldPadding), int(fieldPadding), int(fieldPadding), int(fieldPadding));
    m_field = new MessageField(frame);
    tone(m_field, Brand::Color::text, QPalette::Text);
    inside->addWidget(m_field);
    column->addWidget(frame);
    // Return and the Send button both end in `send`.
    connect(m_field, &MessageField::submitted, this, &ClaudePanel::send);
    connect(m_field, &QPlainTextEdit::textChanged, this, &ClaudePanel::followDraft);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_open = new QPushButton(ClaudeTexts::openInClaudeCode(), area);
    connect(m_open, &QPushButton::clicked, this, &ClaudePanel::openClaudeCode);
    buttons->addWidget(m_open);
    buttons->addStretch();
    m_send = new PrimaryButton(ClaudeTexts::send(), area);
    connect(m_send, &QPushButton::clicked, this, &ClaudePanel::send);
    buttons->addWidget(m_send);
    column->addLayout(buttons);

    m_warning = new TextLabel(ClaudeTexts::noClaudeCode(), systemFont(11.5), Brand::warn, area);
    m_warning->setWordWrap(true);
    m_warning->setVisible(false);
    column->addWidget(m_warning);
    // Turns Send off for the empty field. It has to come after `m_send` is created, since
    // `followDraft` uses that pointer.
    followDraft();
    return area;
}

QString ClaudePanel::promptFor(const QList<ClaudeMessage>& messages)
{
    // Searches from the end, where the newest message is. With unread "A" and "B" from the user
    // and then an answer from Claude, the prompt is "B".
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        if (it->from == u"you" && !it->readByClaude)
            return it->text;
    return ClaudeTexts::defaultPrompt();
}

void ClaudePanel::send()
{
    // The model trims the text and ignores a blank one; the field empties either way.
    m_settingsController.sendToClaude(m_field->toPlainText());
    // Clearing also fires `textChanged`, which turns the Send button off again.
    m_field->clear();
}

void ClaudePanel::openClaudeCode()
{
    // The flag is true when the call reports that nothing was opened.
    m_noCLI = !m_settingsController.openClaudeCode(promptFor(m_settingsController.claudeMessages()));
    // Claude Code that is there but found no terminal to open in is not missing.
    const ClaudeAccess* claude = m_services.posting.claude.get();
    // The text is set on success as well, but only a failure makes it visible. Without a `claude`
    // port the note says that Claude Code is not installed.
    m_warning->setText(
        claude && claude->claudeInstalled() ? ModelTexts::claudeCodeNoTerminal() : ClaudeTexts::noClaudeCode());
    m_warning->setVisible(m_noCLI);
    // Captured for each press, whether or not Claude Code opened.
    m_services.telemetry->capture(QStringLiteral("claude_code_opened"));
}

void ClaudePanel::followDraft()
{
    m_send->setEnabled(!blank(m_field->toPlainText()));
}

void ClaudePanel::followConnection()
{
    const bool connected = m_notices.lastClaudeCall().has_value();
    m_dot->setOk(connected);
    m_status->setText(connected ? ClaudeTexts::connected() : ClaudeTexts::notConnected());
    // The captions of the user's unread messages say whether Claude is there to read them.
    if (std::exchange(m_connected, connected) != connected)
        rebuild();
}

void ClaudePanel::followMessages()
{
    rebuild();
    // A hidden panel is not scrolled, since `showEvent` puts it at the top anyway.
    if (isVisible() && !m_settingsController.claudeMessages().isEmpty())
        scrollToNewest();
}

void ClaudePanel::rebuild()
{
    // `takeAt` hands over the item, and deleting an item does not delete its widget, so both are
    // deleted. The stretch at the end has no widget, and deleting its null pointer does nothing.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_shown.clear();
    // These pointers refer to labels that were just deleted, and `fitBubbles` would follow them.
    // `m_hint` is reset below for the same reason.
    m_bubbleTexts.clear();
    const QList<ClaudeMessage> messages = m_settingsController.claudeMessages();
    m_hint = nullptr;
    if (messages.isEmpty()) {
        auto* hint = new TextLabel(ClaudeTexts::emptyHint(), systemFont(12.5), Brand::muted, m_list);
        hint->setWordWrap(true);
        hint->setContentsMargins(0, 6, 0, 0);
        m_hint = hint;
        m_rows->addWidget(hint);
    }
    for (const ClaudeMessage& message : messages)
        m_rows->addWidget(bubble(message));
    // Keeps a short conversation at the top instead of spreading its rows over the height.
    m_rows->addStretch();
    fitBubbles();
}

void ClaudePanel::fitBubbles()
{
    const QMargins list = m_rows->contentsMargins();
    // The panel's own width: the scroll area has not been laid out anew when this runs.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // What is left for the text of one bubble. For a panel 320 wide and a scroll bar of, say, 16:
    // 320 - 16 - 14 - 14 - 30 - 22 = 224.
    const int room = width() - scrollBar - list.left() - list.right() - bubbleInset - 2 * bubblePaddingX;
    for (QLabel* text : std::as_const(m_bubbleTexts)) {
        int natural = 0;
        // Each line of the message is measured by itself and the widest one counts, with one pixel
        // to spare.
        for (const QString& line : text->text().split(u'\n'))
            natural = std::max(natural, text->fontMetrics().horizontalAdvance(line) + 1);
        // A label that wraps may settle for less width than there is, so the width is forced as a
        // minimum. With room for 224, a text of 80 gets 80 and one of 300 gets 224 and wraps. In a
        // very narrow panel the room is negative, and the minimum stays at 0.
        text->setMinimumWidth(std::max(0, std::min(natural, room)));
    }
}

QWidget* ClaudePanel::bubble(const ClaudeMessage& message)
{
    // Any other sender is shown on the left, as Claude.
    const bool mine = message.from == u"you";
    auto* row = new QWidget(m_list);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // Takes up the spare width on the left and so pushes the user's bubble to the right. For
    // Claude the same spacer follows the bubble.
    if (mine)
        line->addSpacerItem(new QSpacerItem(bubbleInset, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    const Qt::Alignment side = mine ? Qt::AlignRight : Qt::AlignLeft;
    auto* shape = mine ? new Panel(10, Brand::primaryBg, nullptr, 1, row)
                       : new Panel(10, Brand::surface, Brand::border, 1, row);
    auto* inside = new QVBoxLayout(shape);
    inside->setContentsMargins(bubblePaddingX, 8, bubblePaddingX, 8);
    auto* text = new TextLabel(message.text, systemFont(13), mine ? Brand::primaryFg : Brand::text, shape);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_bubbleTexts.append(text);
    inside->addWidget(text);
    column->addWidget(shape, 0, side);

    // Claude's messages show their age. For the user's own, having been read comes before the
    // connection: an unread one says "sent" while connected and "waiting for Claude" otherwise.
    const QString caption = !mine ? relative(message.at, *m_services.clock)
        : message.readByClaude    ? ClaudeTexts::readByClaude()
        : m_connected             ? ClaudeTexts::sent()
                                  : ClaudeTexts::waitingForClaude();
    auto* under = new TextLabel(caption, systemFont(10.5), Brand::faint, row);
    column->addWidget(under, 0, side);
    line->addLayout(column);
    if (!mine)
        line->addSpacerItem(new QSpacerItem(bubbleInset, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // `rebuild` calls this in message order, so the entries match the rows on screen.
    m_shown.append(qMakePair(message.text, caption));
    return row;
}

void ClaudePanel::scrollToNewest()
{
    // The jump below reaches the end as it is now. If the new row makes the list taller only
    // later, the flag lets the range handler finish the move.
    m_pendingScroll = true;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ClaudePanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_settingsController.markClaudeSeen();
    // A panel that comes on screen starts at the beginning of the conversation.
    m_pendingScroll = false;
    // The flag is cleared first, or a change of the range caused by this showing would pull the
    // list to its end.
    m_scroll->verticalScrollBar()->setValue(0);
}

void ClaudePanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Shown again, the panel starts afresh, as a new one would.
    m_field->clear();
    // Cleared together with the note, so a failure from before does not outlast the hiding.
    m_noCLI = false;
    m_warning->setVisible(false);
}

void ClaudePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The room for the texts depends on the panel's width, so the minimum widths are worked out
    // anew.
    fitBubbles();
}

void ClaudePanel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Brand::bg());
}

QString ClaudePanel::statusText() const
{
    return m_status->text();
}

bool ClaudePanel::connectedShown() const
{
    return m_dot->ok();
}

QPushButton* ClaudePanel::sendButton() const
{
    return m_send;
}

bool ClaudePanel::warningShown() const
{
    // `isVisible` would be false whenever the panel itself is not on screen; this asks only
    // whether the note was hidden.
    return !m_warning->isHidden();
}

QString ClaudePanel::warningText() const
{
    return m_warning->text();
}

QList<QPair<QString, QString>> ClaudePanel::rows() const
{
    return m_shown;
}

bool ClaudePanel::hintShown() const
{
    // `rebuild` sets the pointer only for an empty conversation, so it serves as the flag.
    return m_hint != nullptr;
}

} // namespace corvane
