/*
 * Draws a hairline by filling the whole widget with the border colour; the size policy stretches
 * it along its orientation and holds it at one pixel across.
 */
#include "Views/Widgets/Divider.h"

#include "Views/Theme/Brand.h"

#include <QPainter>

namespace corvane {

Divider::Divider(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_orientation(orientation)
{
    if (orientation == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

QSize Divider::sizeHint() const
{
    return { 1, 1 };
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Brand::border());
}

} // namespace corvane
