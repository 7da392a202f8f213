#pragma once

#include <QPainterPath>
#include <QRectF>

namespace corvane {

// A rounded rectangle whose corners ease into the straight sides instead of meeting them at a
// circle's tangent, so the curvature has no jump. Each corner takes about 1.53 × `radius` of its
// sides; where the rectangle is too small for that, the corners are circular of the largest radius
// that fits.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

} // namespace corvane
