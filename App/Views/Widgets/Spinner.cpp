/*
 * Turns an arc over a faint full ring by moving an angle on a timer and repainting after each
 * step. Showing the widget starts the timer and hiding it stops it, while the angle is kept, so
 * the arc goes on from where it stood.
 */
#include "Views/Widgets/Spinner.h"

#include "Views/Theme/SystemColors.h"

#include <QPainter>
#include <cmath>

namespace corvane {

Spinner::Spinner(qreal size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make a full turn in about 600 ms, and the remainder keeps the
        // angle below 360.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

QSize Spinner::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return { side, side };
}

void Spinner::showEvent(QShowEvent* event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min<qreal>(m_size, std::min(width(), height()));
    const qreal pen = std::max<qreal>(1.5, side / 9);
    // A stroke is centred on its line, so the ring moves in by half the pen to stay whole: a side
    // of 18 gives a pen of 2 and an inset of 1.
    const QRectF ring = QRectF((width() - side) / 2, (height() - side) / 2, side, side)
                            .adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QColor track = systemColor(SystemColor::secondaryLabel);
    track.setAlphaF(track.alphaF() * 0.25f);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(systemColor(SystemColor::secondaryLabel), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise, so the negated start makes the arc
    // turn clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

} // namespace corvane
