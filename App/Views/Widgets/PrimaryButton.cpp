/*
 * Draws a filled button with its title and optional symbol centred as one group. One set of
 * metrics supplies font size, padding and corner radius to both measuring and painting, chosen by
 * the large flag or the control size around the button. The setters call updateGeometry so that a
 * layout asks for the size again, then update to repaint. KeyedButton reuses the shown text and
 * the colours from here but brings its own measurements.
 */
#include "Views/Widgets/PrimaryButton.h"

#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/ControlSize.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/SystemColors.h"

#include <QPainter>
#include <cmath>

namespace corvane {

namespace {

// Space between the symbol and the title.
constexpr qreal iconSpacing = 5;
constexpr qreal pressedOpacity = 0.8;

} // namespace

PrimaryButton::PrimaryButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

PrimaryButton::PrimaryButton(const QString& symbol, const QString& title, QWidget* parent)
    : PrimaryButton(title, parent)
{
    m_symbol = symbol;
}

void PrimaryButton::setLarge(bool large)
{
    m_large = large;
    updateGeometry();
    update();
}

void PrimaryButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

bool PrimaryButton::usesLargeMetrics() const
{
    return m_large || controlSize(this) == ControlSize::large;
}

PrimaryButton::Metrics PrimaryButton::metrics() const
{
    // The values follow the field order of Metrics: font size, horizontal padding, vertical
    // padding, radius.
    if (usesLargeMetrics())
        return { 14, 16, 7, 7 };
    return { 13, 12, 4, 6 };
}

QFont PrimaryButton::labelFont() const
{
    return systemFont(metrics().fontSize, QFont::DemiBold);
}

qreal PrimaryButton::iconSide() const
{
    // Rounded to whole units: 13 gives 14 and 14 gives 15. Zero stands for no symbol, which
    // paintEvent relies on to leave out the icon and its spacing.
    return m_symbol.isEmpty() ? 0 : std::round(metrics().fontSize * 1.1);
}

QString PrimaryButton::shownText() const
{
    const QString title = text();
    QString shown;
    shown.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        // Skips the mark and takes the next character as it is, so "A && &B" becomes "A & B". A
        // "&" at the very end has nothing to mark and is kept.
        if (title.at(i) == u'&' && i + 1 < title.size())
            ++i;
        shown.append(title.at(i));
    }
    return shown;
}

QColor PrimaryButton::textColor() const
{
    return isEnabled() ? Brand::primaryFg() : systemColor(SystemColor::secondaryLabel);
}

QColor PrimaryButton::fillColor() const
{
    if (!isEnabled())
        return Brand::surface2();
    QColor fill = Brand::primaryBg();
    // Pressing lowers the fill's existing alpha instead of replacing it, so a translucent colour
    // keeps its proportion.
    if (isDown())
        fill.setAlphaF(float(fill.alphaF() * pressedOpacity));
    return fill;
}

QSize PrimaryButton::sizeHint() const
{
    const Metrics m = metrics();
    const QFontMetricsF text(labelFont());
    qreal width = text.horizontalAdvance(shownText());
    if (!m_symbol.isEmpty())
        width += iconSide() + iconSpacing;
    const qreal height = std::max(text.height(), iconSide());
    return { int(std::ceil(width + 2 * m.paddingX)), int(std::ceil(height + 2 * m.paddingY)) };
}

void PrimaryButton::paintEvent(QPaintEvent*)
{
    const Metrics m = metrics();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), m.radius), fillColor());

    // The title and its symbol, centred as one group.
    const QFont font = labelFont();
    const QFontMetricsF text(font);
    const QString title = shownText();
    const qreal titleWidth = text.horizontalAdvance(title);
    const qreal icon = iconSide();
    const qreal groupWidth = titleWidth + (icon > 0 ? icon + iconSpacing : 0);
    // With a width of 120, a title of 60 and an icon of 14, the group is 79 and starts at 20.5.
    qreal x = (width() - groupWidth) / 2;
    const QColor color = textColor();
    if (icon > 0) {
        const QRectF iconRect(x, (height() - icon) / 2, icon, icon);
        Icons::icon(m_symbol, color).paint(&painter, iconRect.toAlignedRect());
        x += icon + iconSpacing;
    }
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
}

bool PrimaryButton::hitButton(const QPoint& pos) const
{
    // Takes the whole rectangle, including the corners outside the rounded fill, instead of the
    // area QPushButton would accept.
    return rect().contains(pos);
}

} // namespace corvane
