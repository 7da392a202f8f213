/*
 * Draws the mark from fixed coordinates on a 32-unit grid, scaled to the side asked for. The
 * static `paint` is the one drawing routine: the widget calls it from `paintEvent` and the icon
 * engine from its own `paint`. Each caller first moves the painter's origin so that the square is
 * centred in its area.
 */
#include "Views/Theme/LogoMark.h"

#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/PaintedIconEngine.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corvane {

LogoMark::LogoMark(qreal size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LogoMark::setSize(qreal size)
{
    m_size = size;
    updateGeometry();
    update();
}

QSize LogoMark::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 20.5 asks for 21 pixels.
    const int side = int(std::ceil(m_size));
    return { side, side };
}

void LogoMark::paint(QPainter& painter, qreal side)
{
    // A grid of 32 units, origin top-left, y downward.
    const qreal u = side / 32;
    const QColor tile(0x0B, 0x0B, 0x0B);
    const QColor tileEdge(0x2D, 0x2D, 0x2A);
    const QColor lower(0x55, 0x55, 0x4F);
    const QColor upper(0xF4, 0xF4, 0xF0);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The half-unit inset leaves room for the edge line, which is one unit wide and centred on the
    // outline, so it ends exactly at 0 and 32. A radius of 8 needs about 12.2 units of each side,
    // less than the 15.5 available, so the corners keep their continuous shape.
    const QPainterPath outline = continuousRoundedRect(QRectF(0.5 * u, 0.5 * u, 31 * u, 31 * u), 8 * u);
    painter.fillPath(outline, tile);
    painter.strokePath(outline, QPen(tileEdge, u));

    QPen branch(lower, 2.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    branch.setMiterLimit(10);
    const auto polyline = [u](std::initializer_list<QPointF> points) {
        QPainterPath path;
        bool first = true;
        for (const QPointF& p : points) {
            if (first)
                path.moveTo(p * u);
            else
                path.lineTo(p * u);
            first = false;
        }
        return path;
    };
    const auto dot = [u](QPointF topLeft) {
        QPainterPath path;
        // Placed by its top-left corner: { 23, 20.4 } with a width of 5.2 puts the centre at
        // (25.6, 23), level with the end of the lower branch.
        path.addEllipse(QRectF(topLeft * u, QSizeF(5.2 * u, 5.2 * u)));
        return path;
    };

    // The lower branch goes first so the upper path lies on top where they meet.
    painter.strokePath(polyline({ { 13, 16 }, { 19, 23 }, { 23.4, 23 } }), branch);
    painter.fillPath(dot({ 23, 20.4 }), lower);

    branch.setColor(upper);
    painter.strokePath(polyline({ { 6, 16 }, { 13, 16 }, { 19, 9 }, { 23.4, 9 } }), branch);
    painter.fillPath(dot({ 23, 6.4 }), upper);

    painter.restore();
}

namespace {

class MarkEngine : public PaintedIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(rect.width(), rect.height());
        painter->save();
        // Whole-pixel centring: a 33 by 16 rectangle gives a side of 16 and a left offset of 8.
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        LogoMark::paint(*painter, side);
        painter->restore();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return squares({ 16, 24, 32, 48, 64, 128 }); }

    // The engine holds no state, so a new one is a full copy.
    QIconEngine* clone() const override { return new MarkEngine; }
    bool isNull() override { return false; }
};

} // namespace

QIcon LogoMark::icon()
{
    return QIcon(new MarkEngine);
}

void LogoMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A widget laid out smaller than `m_size` shrinks the mark; a larger one leaves it at
    // `m_size`, centred.
    const qreal side = std::min<qreal>(m_size, std::min(width(), height()));
    painter.translate((width() - side) / 2, (height() - side) / 2);
    paint(painter, side);
}

} // namespace corvane
