/*
 * Draws the sign-in step's controls by hand with QPainter. The buttons built on PressableButton
 * share one path: its paintEvent sets up the pressed look, then calls the subclass's paintContent,
 * which draws in plain widget coordinates. BigField paints only the frame and leaves the editing
 * to a QLineEdit inside it, whose focus it watches. Colours taken from Brand are read at each
 * paint, and texts are measured with the fonts that draw them.
 */
#include "Views/Onboarding/OnboardingControls.h"

#include "Views/Onboarding/OnboardingTexts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <cmath>

namespace corvane {

namespace {

constexpr qreal radius = 12;

// A pen straddles its path, so the path moves in by half the width to keep the whole line inside
// the rectangle. The corner radius shrinks by the same amount: a 2-point border runs 1 point in
// with radius 11, and its outer edge still follows the fill's radius of 12.
void drawInsideBorder(QPainter& painter, const QRectF& rect, const QColor& color, qreal width)
{
    const qreal half = width / 2;
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(rect.adjusted(half, half, -half, -half), radius - half));
}

} // namespace

// Painter state set here reaches the subclass through the same painter, so a paintContent that
// changes the opacity has to multiply it, not replace it.
void PressableButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    if (isDown()) {
        painter.setOpacity(pressedOpacity);
        // These three steps scale about the centre; scaling alone would pull the button towards
        // its top left corner. A 300-point-wide button loses 3 points, 1.5 at each side.
        painter.translate(area.center());
        painter.scale(pressedScale, pressedScale);
        painter.translate(-area.center());
    }
    paintContent(painter, area);
}

BigButton::BigButton(const QString& title, QWidget* parent)
    : PressableButton(parent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor BigButton::textColor() const
{
    return isEnabled() ? Brand::primaryFg() : Brand::faint();
}

QColor BigButton::fillColor() const
{
    return isEnabled() ? Brand::primaryBg() : Brand::surface2();
}

QSize BigButton::sizeHint() const
{
    return QSize(200, 48);
}

void BigButton::paintContent(QPainter& painter, const QRectF& rect)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawPath(continuousRoundedRect(rect, radius));
    painter.setPen(textColor());
    painter.setFont(systemFont(16, QFont::DemiBold));
    painter.drawText(rect, Qt::AlignCenter, text());
}

BigField::BigField(const QString& placeholder, bool secure, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setFont(systemFont(16));
    m_edit->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The line edit must stay see-through, or it would cover the rounded surface that paintEvent
    // draws beneath it.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // Focus events go to the inner line edit, not to this widget, so a filter is needed to learn
    // of them.
    m_edit->installEventFilter(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->addWidget(m_edit);
    setFixedHeight(46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &BigField::textChanged);
    connect(m_edit, &QLineEdit::returnPressed, this, &BigField::submitted);
}

QString BigField::text() const
{
    return m_edit->text();
}

void BigField::setText(const QString& text)
{
    m_edit->setText(text);
}

void BigField::setPlaceholder(const QString& placeholder)
{
    m_edit->setPlaceholderText(placeholder);
}

QColor BigField::borderColor() const
{
    return m_focused ? Brand::controlTint() : Brand::borderLoud();
}

QSize BigField::sizeHint() const
{
    return QSize(200, 46);
}

// Notes the focus change and passes the event on: the base class returns false, so the line edit
// still handles it. The update() is needed because this widget draws the border.
bool BigField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void BigField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::surface());
    painter.drawPath(continuousRoundedRect(rect(), radius));
    drawInsideBorder(painter, rect(), borderColor(), borderWidth());
}

GoogleMark::GoogleMark(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(20, 20);
}

// Builds the mark from four thick arcs and a bar. For a 20-point square the stroke is 4.2 wide and
// the radius 7.9, so the outer edge lands at 7.9 + 2.1 = 10, just touching the square. The arcs
// leave the 42 degrees above the right-hand axis open.
void GoogleMark::paint(QPainter& painter, const QRectF& rect)
{
    const qreal m = qMin(rect.width(), rect.height());
    const qreal t = 0.21 * m;
    const qreal r = m / 2 - t / 2;
    const QPointF c = rect.center();
    const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
    struct Arc {
        qreal from;
        qreal to;
        QRgb color;
    };
    // Clockwise on screen from the right-hand axis, as the mark is specified.
    static constexpr Arc arcs[] = {
        { -138, -42, 0xEA4335 },
        { 138, 222, 0xFBBC05 },
        { 42, 138, 0x34A853 },
        { 0, 42, 0x4285F4 },
    };
    // The painter may be in the middle of another widget's drawing, as in GoogleButton, so its
    // pen, brush and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Arc& arc : arcs) {
        QPen pen(QColor(arc.color), t, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath path;
        // Qt's angles grow counter-clockwise; ours grow clockwise, so both are negated.
        path.arcMoveTo(circle, -arc.from);
        // The red arc, from -138 to -42, becomes start 138 and sweep -96, which runs clockwise
        // over the top.
        path.arcTo(circle, -arc.from, -(arc.to - arc.from));
        painter.drawPath(path);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x4285F4));
    painter.drawRect(QRectF(c.x(), c.y() - t / 2, m / 2, t));
    painter.restore();
}

void GoogleMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect());
}

GoogleButton::GoogleButton(QWidget* parent)
    : PressableButton(parent)
{
    setText(OnboardingTexts::continueWithGoogle());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize GoogleButton::sizeHint() const
{
    return QSize(200, 50);
}

void GoogleButton::paintContent(QPainter& painter, const QRectF& rect)
{
    if (!isEnabled())
        painter.setOpacity(painter.opacity() * 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(continuousRoundedRect(rect, radius));
    drawInsideBorder(painter, rect, QColor(0xDADCE0), 1);
    const QFont font = systemFont(16, QFont::DemiBold);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text());
    // Mark, gap and words are centred as one group. With words 168 wide the total is 200, so in a
    // 400-point button the mark starts at 100 and the words at 132.
    const qreal total = 20 + 12 + textWidth;
    const qreal left = rect.center().x() - total / 2;
    GoogleMark::paint(painter, QRectF(left, rect.center().y() - 10, 20, 20));
    painter.setPen(QColor(0x1F1F1F));
    painter.setFont(font);
    painter.drawText(
        QRectF(left + 32, rect.top(), textWidth + 2, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// Takes the colour as a function, called again at each paint, so the text follows a change of
// palette; it must not be null.
TextButton::TextButton(const QString& title, const QFont& font, QColor (*color)(), QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setText(title);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
}

QSize TextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 2, int(std::ceil(metrics.height())) + 2);
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(isDown() ? PressableButton::pressedOpacity : 1);
    painter.setPen(color());
    painter.setFont(font());
    // Drawn as given: every "&" is shown.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

namespace {

constexpr qreal cardHeight = 62;
constexpr qreal cardPadding = 16;
constexpr qreal cardSymbol = 20;
constexpr qreal cardArrow = 14;
constexpr qreal cardSpacing = 12;
// Above and below the text when the line under the title wraps.
constexpr qreal cardTextMargin = 12;

QFont cardTitleFont()
{
    return systemFont(15, QFont::DemiBold);
}

QFont cardLineFont()
{
    return systemFont(12.5);
}

} // namespace

ClaudeCard::ClaudeCard(QWidget* parent)
    : PressableButton(parent)
{
    setText(OnboardingTexts::setUpWithClaude());
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth(), and a wrapped second line would
    // get no extra room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// What is left after both paddings, both symbols and the two gaps: a 300-point card leaves 300 -
// 32 - 20 - 14 - 24 = 210. Below 90 the result is negative, which lineHeight() guards against.
qreal ClaudeCard::textWidth(qreal cardWidth)
{
    return cardWidth - 2 * cardPadding - cardSymbol - cardArrow - 2 * cardSpacing;
}

// The tall rectangle lets the text take as many lines as it needs. Font and wrapping must match
// those in paintContent, or the card is measured for other line breaks than it draws.
qreal ClaudeCard::lineHeight(qreal width)
{
    return QFontMetricsF(cardLineFont())
        .boundingRect(QRectF(0, 0, std::max<qreal>(width, 1), 10'000), Qt::TextWordWrap, OnboardingTexts::claudeWalks())
        .height();
}

QSize ClaudeCard::sizeHint() const
{
    return QSize(300, heightForWidth(300));
}

// A title of 18 and one line of 15 give 18 + 2 + 15 + 24 = 59, so the minimum of 62 holds; two
// lines give 74.
int ClaudeCard::heightForWidth(int width) const
{
    const qreal text = QFontMetricsF(cardTitleFont()).height() + 2 + lineHeight(textWidth(width));
    return int(std::ceil(std::max(cardHeight, text + 2 * cardTextMargin)));
}

void ClaudeCard::paintContent(QPainter& painter, const QRectF& rect)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::surface());
    painter.drawPath(continuousRoundedRect(rect, radius));
    drawInsideBorder(painter, rect, Brand::border(), 1);
    const QRectF inner = rect.adjusted(cardPadding, 0, -cardPadding, 0);
    painter.drawPixmap(QRectF(inner.left(), inner.center().y() - cardSymbol / 2, cardSymbol, cardSymbol),
        Icons::pixmap(QStringLiteral("sparkles"), Brand::accent(), QSize(20, 20), devicePixelRatioF()), QRectF());
    painter.drawPixmap(QRectF(inner.right() - cardArrow, inner.center().y() - cardArrow / 2, cardArrow, cardArrow),
        Icons::pixmap(QStringLiteral("arrow.up.right"), Brand::faint(), QSize(14, 14), devicePixelRatioF()), QRectF());
    // The line under the title wraps rather than being cut: it ends with what the user still does.
    const qreal textLeft = inner.left() + cardSymbol + cardSpacing;
    const qreal width = textWidth(rect.width());
    const qreal titleHeight = QFontMetricsF(cardTitleFont()).height();
    const qreal linesHeight = lineHeight(width);
    const qreal top = rect.center().y() - (titleHeight + 2 + linesHeight) / 2;
    painter.setFont(cardTitleFont());
    painter.setPen(Brand::text());
    painter.drawText(QRectF(textLeft, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
    painter.setFont(cardLineFont());
    painter.setPen(Brand::muted());
    painter.drawText(QRectF(textLeft, top + titleHeight + 2, width, linesHeight), Qt::AlignLeft | Qt::TextWordWrap,
        OnboardingTexts::claudeWalks());
}

} // namespace corvane
