#include "Views/Theme/ContinuousRect.h"

#include <algorithm>

namespace corvane {

namespace {

// Each corner is three cubic pieces. The numbers are distances from the corner point along its two
// sides, in radii: the curve leaves a side `reach` radii from the corner, and its pieces join at
// (p1a, p1b) and (p1b, p1a).
constexpr qreal reach = 1.52866;
constexpr qreal c1 = 1.08849;
constexpr qreal c2 = 0.86840;
constexpr qreal p1a = 0.63149;
constexpr qreal p1b = 0.07491;
constexpr qreal c3a = 0.37282;
constexpr qreal c3b = 0.16906;

// One corner, drawn from the side before it to the side after it. `corner` is the corner point;
// `in` points back along the incoming side, `out` along the outgoing side (unit vectors).
void addCorner(QPainterPath& path, QPointF corner, QPointF in, QPointF out, qreal r)
{
    const auto at = [&](qreal alongIn, qreal alongOut) { return corner + in * (alongIn * r) + out * (alongOut * r); };
    path.cubicTo(at(c1, 0), at(c2, 0), at(p1a, p1b));
    path.cubicTo(at(c3a, c3b), at(c3b, c3a), at(p1b, p1a));
    path.cubicTo(at(0, c2), at(0, c1), at(0, reach));
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const qreal half = std::min(rect.width(), rect.height()) / 2;
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    if (radius * reach > half) {
        const qreal r = std::min(radius, half);
        path.addRoundedRect(rect, r, r);
        return path;
    }
    const qreal r = radius;
    const qreal l = rect.left(), t = rect.top(), ri = rect.right(), b = rect.bottom();
    path.moveTo(l + reach * r, t);
    path.lineTo(ri - reach * r, t);
    addCorner(path, { ri, t }, { -1, 0 }, { 0, 1 }, r);
    path.lineTo(ri, b - reach * r);
    addCorner(path, { ri, b }, { 0, -1 }, { -1, 0 }, r);
    path.lineTo(l + reach * r, b);
    addCorner(path, { l, b }, { 1, 0 }, { 0, -1 }, r);
    path.lineTo(l, t + reach * r);
    addCorner(path, { l, t }, { 0, 1 }, { 1, 0 }, r);
    path.closeSubpath();
    return path;
}

} // namespace corvane
