/*
 * Paints a flat menu button by hand: a rounded face while it is hovered or pressed, a chevron near
 * the right edge and the title in the space left over. Measuring and painting use the same
 * paddings and the same unescaped title, so at the hinted width the title is not cut. In a
 * narrower button it is elided before the chevron.
 */
#include "Views/Widgets/PopUpButton.h"

#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/SystemColors.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <cmath>

namespace corvane {

PopUpButton::PopUpButton(QWidget* parent)
    : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString PopUpButton::shownText() const
{
    QString shown = text();
    return shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QSize PopUpButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // A title 60 wide gives 8 + 60 + 6 + 10 + 8 = 92.
    const qreal width = padX + metrics.horizontalAdvance(shownText()) + gap + chevronSide + padX;
    return { int(std::ceil(width)), int(std::ceil(metrics.height())) + 8 };
}

void PopUpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && (underMouse() || isDown())) {
        QColor fill = systemColor(SystemColor::quaternaryLabel);
        // Scales the colour's own alpha, so 0.1 becomes 0.06 under the pointer and 0.12 while
        // pressed.
        fill.setAlphaF(fill.alphaF() * (isDown() ? 1.2f : 0.6f));
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 6), fill);
    }
    const QColor color = isEnabled() ? Brand::text() : Brand::faint();
    const QRect chevron(width() - padX - chevronSide, (height() - chevronSide) / 2, chevronSide, chevronSide);
    Icons::icon(
        QStringLiteral("chevron.up.chevron.down"), isEnabled() ? systemColor(SystemColor::secondaryLabel) : color)
        .paint(&painter, chevron);
    painter.setFont(font());
    painter.setPen(color);
    // Ends one gap before the chevron: at width 92 the chevron starts at 74, which leaves 74 - 6 -
    // 8 = 60.
    const QRect title(padX, 0, chevron.left() - gap - padX, height());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(shownText(), Qt::ElideRight, title.width()));
}

} // namespace corvane
