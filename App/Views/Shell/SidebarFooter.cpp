/*
 * Lays out the foot of the sidebar as one column of rows and keeps it in step with the model.
 * SidebarFooter::follow reads the notice, posting and navigation state afresh and pushes text and
 * visibility into the rows; its signals pass through a ReloadOnChange, while AccountRow connects
 * its own signals straight to its own follow. Clicks change no row themselves: they call a
 * controller or SendControl. The hand-painted rows measure in their size hints with the same fonts
 * and constants they paint with, so hints and painting have to change together.
 */
#include "Views/Shell/SidebarFooter.h"

#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/FounderController.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/RunStatus.h"
#include "Model/Ports/SendControl.h"
#include "Model/PostingState.h"
#include "Model/ReloadOnChange.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Model/SettingsController.h"
#include "Views/Shell/ShellTexts.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/SystemColors.h"
#include "Views/Widgets/PlainText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace corvane {

namespace {

// Shared by measuring and painting. A FooterButton's label starts at 8 + 15 + 7 = 30 pixels, and
// the text of a StatusRow at 8 + 7 + 7 = 22.
constexpr int rowInset = 8;
constexpr int symbolSide = 15;
constexpr int symbolGap = 7;
constexpr int dotSide = 7;
// Caps both the height StatusRow asks for and the lines it paints.
constexpr int statusLines = 3;

QFont rowFont()
{
    return corvane::font(TextStyle::callout);
}

QFont statusFont()
{
    return corvane::font(TextStyle::caption);
}

// A filled circle with one letter in it. The class is known only in this file, so AccountRow holds
// it as a QWidget and casts back; that holds because its constructor sets the pointer once, to an
// Avatar.
class Avatar : public QWidget {
public:
    explicit Avatar(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(26, 26);
    }
    void setLetter(const QString& letter)
    {
        m_letter = letter;
        update();
    }
    QString letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // No outline for the circle. Text is drawn with the pen, so a colour has to be set again
        // before the letter.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent());
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(systemFont(12, QFont::DemiBold));
        // White on the accent in the light look; on the dark look's bright accent, its dark ink.
        painter.setPen(Brand::primaryFg());
        painter.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
};

// The e-mail address, whole where it can be: on one line when it fits, else broken before its "@"
// onto two, each line shortened in the middle only when it alone does not fit. The sidebar is
// narrow and this desktop's fonts are wide: cut in the middle on one line, an everyday address read
// as "sam@ex…le.com".
class EmailLabel : public QLabel {
public:
    explicit EmailLabel(QWidget* parent)
        : QLabel(parent)
    {
        // Ignored across: a long address must not widen the sidebar, so the label takes whatever
        // width the row has left. Its height then follows from that width.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setTextFormat(Qt::PlainText);
    }
    // The one place that decides the breaking; height, painting and AccountRow::emailLines all ask
    // it, so they agree for the same width. An empty address still gives one empty line, and so
    // the height of one line.
    QStringList lines(int width) const
    {
        const QFontMetrics metrics = fontMetrics();
        const QString address = text();
        // The last "@" is the one before the domain. The test below also keeps one line when there
        // is no "@" (-1) or when it comes first (0), where the upper line would be empty.
        const qsizetype at = address.lastIndexOf(u'@');
        if (metrics.horizontalAdvance(address) <= width || at <= 0)
            return { metrics.elidedText(address, Qt::ElideMiddle, width) };
        return { metrics.elidedText(address.left(at), Qt::ElideMiddle, width),
            metrics.elidedText(address.mid(at), Qt::ElideMiddle, width) };
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(lines(width).size()) * fontMetrics().height(); }
    // The height here is for the present width, which may change with the next layout; the layout
    // gets the final one from heightForWidth.
    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(text()), heightForWidth(width()) }; }
    QSize minimumSizeHint() const override { return { 0, fontMetrics().height() }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QStringList shown = lines(width());
        const int lineHeight = fontMetrics().height();
        // The lines are centred as one block, so spare height is shared above and below.
        int top = (height() - int(shown.size()) * lineHeight) / 2;
        for (const QString& line : shown) {
            painter.drawText(QRect(0, top, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            top += lineHeight;
        }
    }
};

// A plain button that is only its text, in the credits line's ink.
class TextButton : public QAbstractButton {
public:
    explicit TextButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().height() }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The ink is worked out at each paint, so no colour is stored that a change of look would
        // leave stale.
        painter.setPen(AccountRow::creditsInk(Brand::scheme()));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// Ask Claude: the sparkles, with a dot while Claude has written something not yet read.
class ClaudeButton : public QToolButton {
public:
    explicit ClaudeButton(QWidget* parent)
        : QToolButton(parent)
    {
        setAutoRaise(true);
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
    }
    void setUnread(bool unread)
    {
        m_unread = unread;
        update();
    }
    bool unread() const { return m_unread; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The hover fill depends on a repaint when the pointer enters or leaves, which
        // AccountRow::eventFilter asks for.
        if (underMouse()) {
            painter.fillPath(continuousRoundedRect(QRectF(rect()), 5), systemColor(SystemColor::quaternaryLabel));
        }
        const QRect symbol(4, 4, 16, 16);
        Icons::icon(QStringLiteral("sparkles"), systemColor(SystemColor::secondaryLabel)).paint(&painter, symbol);
        if (m_unread) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Brand::accent());
            // QRect::right() is the last pixel inside, here 19, hence the + 1. The dot starts at x
            // = 17 and y = 1 and is 6 wide, so it reaches 3 pixels past the symbol's top right
            // corner and still lies within the 24 pixel button.
            painter.drawEllipse(QRectF(symbol.right() + 3 - 6 + 1, symbol.top() - 3, 6, 6));
        }
    }

private:
    bool m_unread = false;
};

} // namespace

// The height is fixed and comes from m_height through the size hints; the width takes all the
// column offers.
FooterButton::FooterButton(const QString& symbol, const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_textColor(brandColor(Brand::Color::text))
{
    setText(text);
    setFont(rowFont());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FooterButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void FooterButton::setTextColor(ColorSource color)
{
    m_textColor = std::move(color);
    update();
}

// An empty value takes the fill away and lets the hover fill show again.
void FooterButton::setFill(std::optional<ColorSource> fill)
{
    m_fill = std::move(fill);
    update();
}

void FooterButton::setRowHeight(int height)
{
    m_height = height;
    // The height is only known to the layout through the size hints, so the layout has to ask
    // again; a repaint alone would not resize the row.
    updateGeometry();
}

QSize FooterButton::sizeHint() const
{
    // Left inset, symbol, gap, text and right inset: 38 pixels plus the text.
    return { 2 * rowInset + symbolSide + symbolGap + fontMetrics().horizontalAdvance(text()), m_height };
}

QSize FooterButton::minimumSizeHint() const
{
    // Leaves the label out, so a long text is shortened in paintEvent and does not set the least
    // width of the sidebar.
    return { 2 * rowInset + symbolSide, m_height };
}

void FooterButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A set fill takes the place of the hover fill, so a filled row looks the same under the
    // pointer. A disabled row without a fill shows no hover either.
    if (m_fill)
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 6), (*m_fill)());
    else if (underMouse() && isEnabled())
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 6), systemColor(SystemColor::quaternaryLabel));
    QColor color = m_textColor();
    // Halves the alpha the colour already has, so a tint of 0.8 becomes 0.4. Symbol and label
    // share this colour and fade together.
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.5f);
    const QRect symbol(rowInset, (height() - symbolSide) / 2, symbolSide, symbolSide);
    Icons::icon(m_symbol, color).paint(&painter, symbol);
    painter.setPen(color);
    // right() is 22 for a symbol at 8 that is 15 wide; + 1 gives its outer edge, and the gap
    // brings the label to 30.
    const int left = symbol.right() + 1 + symbolGap;
    const QRect label(left, 0, width() - left - rowInset, height());
    painter.drawText(
        label, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
}

StatusRow::StatusRow(QWidget* parent)
    : QAbstractButton(parent)
{
    setFont(statusFont());
    setCursor(Qt::PointingHandCursor);
    // The text wraps, so the height depends on the width: the layout has to ask heightForWidth and
    // not rely on the size hint alone.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StatusRow::setStatus(const QString& text, bool ok)
{
    // SidebarFooter::follow passes the status on at every run, changed or not; leaving here spares
    // a new layout and repaint.
    if (text == this->text() && ok == m_ok)
        return;
    m_ok = ok;
    setText(text);
    // The row paints three lines at most, so the tool tip is given the whole text.
    setToolTip(plainToolTip(text));
    updateGeometry();
    // Needed when only the state changed: setText does nothing for an equal text, and the dot
    // would keep its old colour.
    update();
}

QColor StatusRow::dotColor() const
{
    return m_ok ? systemColor(SystemColor::green) : Brand::bad();
}

// Only the left edge and the width count here; the height is 0 and is the caller's to fill in. A
// width of 200 leaves 200 - 22 - 8 = 170 for text, and a very narrow row still gets 10, so the
// wrapping width stays positive.
QRect StatusRow::textRect(int width) const
{
    const int left = rowInset + dotSide + 7;
    return QRect(left, 0, std::max(width - left - rowInset, 10), 0);
}

int StatusRow::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    const QRect area = textRect(width);
    // The 10000 is simply more height than the text needs, so that wrapping is bounded by the
    // width alone.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, area.width(), 10000), Qt::TextWordWrap, text());
    // Between one line, also for an empty text, and three. With a line spacing of 15, bounds 60
    // high count as 4 lines, are held to 3 and give 3 * 15 + 2 = 47 pixels. The inner max guards
    // the division against a spacing of 0.
    const int lines = std::clamp(bounds.height() / std::max(metrics.lineSpacing(), 1), 1, statusLines);
    return lines * metrics.lineSpacing() + 2;
}

QSize StatusRow::sizeHint() const
{
    // 180 is only a nominal width to work a height from.
    return { 180, heightForWidth(180) };
}

QSize StatusRow::minimumSizeHint() const
{
    return { 60, QFontMetrics(font()).lineSpacing() + 2 };
}

void StatusRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    QRect area = textRect(width());
    area.setHeight(height() - 2);
    // The dot sits on the first line of text.
    const qreal dotY = metrics.ascent() - metrics.xHeight() / 2.0 - dotSide / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    painter.drawEllipse(QRectF(rowInset, dotY, dotSide, dotSide));

    painter.setPen(systemColor(SystemColor::secondaryLabel));
    QTextLayout layout(text(), font());
    QTextOption option;
    // A word too long for the line is broken inside, so it cannot run out of the row.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int y = 0;
    // Stops after three lines or when createLine has no text left, whichever comes first. A longer
    // text therefore leaves a rest, which the drawing loop below looks for.
    for (int count = 0; count < statusLines; ++count) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        // Steps by the same line spacing that heightForWidth counts in.
        y += metrics.lineSpacing();
    }
    layout.endLayout();
    const int drawn = layout.lineCount();
    for (int i = 0; i < drawn; ++i) {
        const QTextLine line = layout.lineAt(i);
        QString piece = text().mid(line.textStart(), line.textLength());
        // Text is left over when the last line ends before the text does: a third line from 80
        // with 38 characters ends at 118 of 120. The piece is then taken anew from 80 to the end,
        // its line breaks turned into spaces, and shortened to one line with an ellipsis.
        if (i == drawn - 1 && line.textStart() + line.textLength() < text().size())
            piece = metrics.elidedText(text().mid(line.textStart()).simplified(), Qt::ElideRight, area.width());
        // Drawing at a point places the baseline there, so the ascent is added to the top of the
        // line.
        painter.drawText(QPointF(area.left(), line.y() + metrics.ascent()), piece.trimmed());
    }
}

AccountRow::AccountRow(AccountState& account, ReviewState& review, NoticeState& notices,
    AccountController& accountController, SettingsController& settingsController, QWidget* parent)
    : QWidget(parent)
    , m_accountState(account)
    , m_accountController(accountController)
    , m_settingsController(settingsController)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(rowInset, 6, rowInset, 0);
    row->setSpacing(9);
    auto* avatar = new Avatar(this);
    // The typed local serves this constructor; the member is the plain widget the header knows.
    m_avatar = avatar;
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    m_email = new EmailLabel(this);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setFont(corvane::font(TextStyle::body));
    tone(m_email, Brand::Color::text);
    m_credits = new TextButton(this);
    m_credits->setObjectName(QStringLiteral("credits"));
    m_credits->setFont(corvane::font(TextStyle::caption));
    m_credits->setToolTip(ShellTexts::buyCreditsTip());
    column->addWidget(m_email);
    // Aligned left, the button keeps the width of its text, so the empty space beside it is not
    // clickable.
    column->addWidget(m_credits, 0, Qt::AlignLeft);
    // The stretch gives the column all the width the avatar and the button leave, which is where
    // the address gets its room.
    row->addLayout(column, 1);
    row->addSpacing(4);

    auto* claude = new ClaudeButton(this);
    m_claude = claude;
    m_claude->setObjectName(QStringLiteral("askClaude"));
    m_claude->setToolTip(ShellTexts::askClaudeTip());
    m_claude->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // The button repaints on hover through this filter.
    m_claude->installEventFilter(this);
    row->addWidget(m_claude, 0, Qt::AlignVCenter);

    connect(m_credits, &QAbstractButton::clicked, this, [this] { m_accountController.openPricing(); });
    connect(m_claude, &QToolButton::clicked, this, [this] { m_settingsController.toggleClaudePanel(); });
    // The credits and the unread count are read from controllers, but these state signals are what
    // causes them to be read again.
    connect(&account, &AccountState::emailChanged, this, &AccountRow::follow);
    connect(&review, &ReviewState::deskChanged, this, &AccountRow::follow);
    connect(&notices, &NoticeState::messagesVersionChanged, this, &AccountRow::follow);
    connect(&notices, &NoticeState::lastSeenClaudeChanged, this, &AccountRow::follow);
    // Signals tell only of changes, so the present values are fetched once here.
    follow();
}

QColor AccountRow::creditsInk(Scheme scheme)
{
    if (scheme == Scheme::light)
        return Brand::DynamicColor{ 0x000000, 0xFFFFFF, 0.66, 0.55 }.resolve(scheme);
    return systemColor(SystemColor::secondaryLabel, scheme);
}

QString AccountRow::creditsTitle(const std::optional<double>& credits)
{
    // The cast below is undefined for a value outside 64 bits, whose limit is about 9.22e18, so
    // the test stops a little short of it. NaN passes any size comparison as false and needs the
    // separate test.
    if (!credits || !std::isfinite(*credits) || std::fabs(*credits) >= 9.2e18)
        return ShellTexts::credits();
    // Cut towards zero, not rounded: 12.9 shows 12 and -3.7 shows -3.
    return ShellTexts::creditsBalance(qint64(std::trunc(*credits)));
}

QString AccountRow::avatarLetter() const
{
    return static_cast<Avatar*>(m_avatar)->letter();
}

QString AccountRow::emailText() const
{
    return m_email->text();
}

QStringList AccountRow::emailLines() const
{
    // Uses the label's present width, so the answer is the drawn one only after the row has been
    // laid out.
    return static_cast<EmailLabel*>(m_email)->lines(m_email->width());
}

bool AccountRow::showsUnreadDot() const
{
    return static_cast<ClaudeButton*>(m_claude)->unread();
}

// Sets everything anew from the model whichever signal came, so it can be run at any time and in
// any order.
void AccountRow::follow()
{
    const QString email = m_accountState.email().value_or(QString());
    static_cast<Avatar*>(m_avatar)->setLetter(email.isEmpty() ? QStringLiteral("?") : email.left(1).toUpper());
    m_email->setText(email);
    m_email->setToolTip(plainToolTip(email));
    // A new address may need two lines where the old one needed one, so the layout must ask for
    // the height again.
    m_email->updateGeometry();
    m_credits->setText(creditsTitle(m_accountController.credits()));
    m_credits->updateGeometry();
    static_cast<ClaudeButton*>(m_claude)->setUnread(m_settingsController.unreadFromClaude() >= 1);
}

bool AccountRow::eventFilter(QObject* watched, QEvent* event)
{
    // update() only queues the paint, so it happens after the button has handled the event and
    // underMouse() tells the new state.
    if (watched == m_claude && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        m_claude->update();
    // The event is only watched: true would keep it from the button.
    return false;
}

SidebarFooter::SidebarFooter(AccountState& account, ReviewState& review, NoticeState& notices, PostingState& posting,
    SendControl* send, const RunStatus* status, NavigationState& navigation, AccountController& accountController,
    const ReviewQuery& reviewQuery, FounderController& founderController, SettingsController& settingsController,
    QWidget* parent)
    : QWidget(parent)
    , m_notices(notices)
    , m_posting(posting)
    , m_send(send)
    , m_runStatus(status)
    , m_navigation(navigation)
    , m_founderController(founderController)
    , m_settingsController(settingsController)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 8, 12);
    column->setSpacing(4);

    m_update = new FooterButton(QStringLiteral("arrow.down.circle"), QString(), this);
    m_update->setObjectName(QStringLiteral("updateRow"));
    m_update->setFill(brandColor(Brand::Color::selectedBg));
    // The box holds the row and 4 extra pixels below it. follow hides the box and not the row, so
    // that the extra space goes too.
    m_updateBox = new QWidget(this);
    auto* updateBox = new QVBoxLayout(m_updateBox);
    updateBox->setContentsMargins(0, 0, 0, 4);
    updateBox->addWidget(m_update);
    column->addWidget(m_updateBox);

    m_paused = new FooterButton(QStringLiteral("pause.circle.fill"), ShellTexts::pausedResume(), this);
    m_paused->setObjectName(QStringLiteral("pausedRow"));
    m_paused->setTextColor(brandColor(Brand::Color::bad));
    // Follows the font in place of the default height: a line spacing of 17 gives 21.
    m_paused->setRowHeight(QFontMetrics(rowFont()).lineSpacing() + 4);
    m_pausedBox = new QWidget(this);
    auto* pausedBox = new QVBoxLayout(m_pausedBox);
    pausedBox->setContentsMargins(0, 0, 0, 4);
    pausedBox->addWidget(m_paused);
    column->addWidget(m_pausedBox);

    m_status = new StatusRow(this);
    m_status->setObjectName(QStringLiteral("statusRow"));
    column->addWidget(m_status);
    column->addSpacing(2);

    m_tutorial = new FooterButton(QStringLiteral("play.rectangle"), ShellTexts::watchTutorial(), this);
    m_tutorial->setObjectName(QStringLiteral("tutorialRow"));
    m_tutorial->setToolTip(ShellTexts::watchTutorialTip());
    column->addWidget(m_tutorial);

    m_settings = new FooterButton(QStringLiteral("gearshape"), ShellTexts::settingsRow(), this);
    m_settings->setObjectName(QStringLiteral("settingsRow"));
    column->addWidget(m_settings);

    m_account = new AccountRow(account, review, notices, accountController, settingsController, this);
    column->addWidget(m_account);

    connect(m_update, &QAbstractButton::clicked, this, [this] { m_founderController.installUpdate(); });
    // The row only ever resumes; without a SendControl the click does nothing.
    connect(m_paused, &QAbstractButton::clicked, this, [this] {
        if (m_send)
            m_send->setPaused(false);
    });
    connect(m_status, &QAbstractButton::clicked, this,
        [this] { m_settingsController.openSettings(std::nullopt, std::nullopt); });
    connect(m_tutorial, &QAbstractButton::clicked, this, [this] { m_founderController.openTutorialDock(); });
    connect(m_settings, &QAbstractButton::clicked, this,
        [this] { m_settingsController.openSettings(std::nullopt, std::nullopt); });

    // Owned by the footer, so the callback's `this` outlives it. As it is also the receiver of the
    // connections below, they end with it.
    auto* changes = new ReloadOnChange([this] { follow(); }, this);
    // Generic, because each state is a class of its own and its signals have types of their own.
    const auto watch
        = [changes](auto* object, auto signal) { connect(object, signal, changes, &ReloadOnChange::schedule); };
    // RunStatus is only asked for its value and sends nothing here, so the status row is as recent
    // as the last of these signals.
    watch(&reviewQuery, &ReviewQuery::changed);
    watch(&notices, &NoticeState::updateAvailableChanged);
    watch(&notices, &NoticeState::updatingChanged);
    watch(&posting, &PostingState::pausedChanged);
    watch(&posting, &PostingState::isSendingChanged);
    watch(&posting, &PostingState::logVersionChanged);
    watch(&posting, &PostingState::sendHeldByLimitChanged);
    watch(&navigation, &NavigationState::tutorialAvailableChanged);
    // The first fill is made at once, without waiting for a signal.
    follow();
}

void SidebarFooter::follow()
{
    const NoticeState& notices = m_notices;
    const std::optional<QString>& update = notices.updateAvailable();
    m_updateBox->setVisible(update.has_value());
    // While there is no update the row keeps its old text, which the hidden box keeps from view.
    if (update) {
        m_update->setText(notices.updating() ? ShellTexts::updating() : ShellTexts::updateRow(*update));
        // Disabled while the update runs, so a second click cannot ask for it again.
        m_update->setEnabled(!notices.updating());
    }
    m_pausedBox->setVisible(m_posting.paused());
    // Without a RunStatus the row stays visible, with a fixed text and the dot for trouble.
    if (m_runStatus) {
        const PostingStatus status = m_runStatus->postingStatus();
        m_status->setStatus(status.text, status.ok);
    } else {
        m_status->setStatus(ShellTexts::noPostingService(), false);
    }
    m_tutorial->setVisible(m_navigation.tutorialAvailable());
}

} // namespace corvane
