/*
 * Paints a text link with an optional leading symbol, coloured by whether it is enabled or
 * pressed. Measuring and painting share one layout: a pixel of margin, a symbol slot as wide as
 * the line is high, the spacing, then the title. The two have to change together, or the title no
 * longer fits the fixed size.
 */
#include "Views/Widgets/LinkButton.h"

#include "Views/Theme/Brand.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/SystemColors.h"

#include <QPainter>
#include <cmath>

namespace corvane {

namespace {

constexpr int iconSpacing = 4;

} // namespace

LinkButton::LinkButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

LinkButton::LinkButton(const QString& symbol, const QString& title, QWidget* parent)
    : LinkButton(title, parent)
{
    m_symbol = symbol;
}

QColor LinkButton::color() const
{
    if (!isEnabled())
        return systemColor(SystemColor::tertiaryLabel);
    QColor color = Brand::accent();
    if (isDown())
        color.setAlphaF(0.7f);
    return color;
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text());
    if (!m_symbol.isEmpty())
        width += metrics.height() + iconSpacing;
    return { width + 2, metrics.height() + 2 };
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const QColor color = this->color();
    int x = 1;
    if (!m_symbol.isEmpty()) {
        const int side = metrics.ascent();
        Icons::icon(m_symbol, color).paint(&painter, QRect(x, (height() - side) / 2, side, side));
        // Moves on by the slot, not by the smaller drawn side: with a line height of 15 the title
        // starts at 1 + 15 + 4 = 20.
        x += metrics.height() + iconSpacing;
    }
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        painter.setPen(QPen(color, 1, Qt::DotLine));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
        // rectangle is shrunk to keep it inside.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace corvane
