/*
 * Draws a filled circle in one of two colours, picked from a single flag at each paint, so a
 * change of the flag needs no more than a repaint.
 */
#include "Views/Widgets/StatusDot.h"

#include <QPainter>

namespace corvane {

StatusDot::StatusDot(bool ok, QWidget* parent)
    : QWidget(parent)
    , m_ok(ok)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusDot::setOk(bool ok)
{
    if (ok == m_ok)
        return;
    m_ok = ok;
    update();
}

QColor StatusDot::color() const
{
    return m_ok ? QColor(0x4C, 0xB2, 0x1C) : QColor(0xD9, 0x9A, 0x00);
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    QRectF dot(0, 0, 8, 8);
    // The dot keeps its 8 pixels and stays centred when the widget is larger.
    dot.moveCenter(QRectF(rect()).center());
    painter.drawEllipse(dot);
}

} // namespace corvane
