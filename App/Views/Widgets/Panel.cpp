/*
 * Fills a rounded rectangle and outlines it, asking each Tint for its colour at every paint.
 */
#include "Views/Widgets/Panel.h"

#include "Views/Theme/ContinuousRect.h"

#include <QPainter>

namespace corvane {

Panel::Panel(qreal radius, Tint fill, Tint border, qreal borderWidth, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(fill)
    , m_border(border)
    , m_borderWidth(borderWidth)
{
}

void Panel::setFill(Tint fill)
{
    m_fill = fill;
    update();
}

QColor Panel::fillColor() const
{
    return m_fill ? m_fill() : QColor(Qt::transparent);
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    if (m_fill)
        painter.fillPath(continuousRoundedRect(area, m_radius), m_fill());
    if (m_border) {
        const qreal half = m_borderWidth / 2;
        painter.setPen(QPen(m_border(), m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the path moves in by half the width and the radius
        // shrinks to match: width 2 and radius 10 give inset 1 and radius 9.
        painter.drawPath(continuousRoundedRect(area.adjusted(half, half, -half, -half), m_radius - half));
    }
}

} // namespace corvane
