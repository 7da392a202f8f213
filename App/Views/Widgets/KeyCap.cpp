/*
 * Paints a key's name inside a rounded outline, with a fixed size measured from the text. One
 * flag, set at construction, picks both colours: softened foreground for a cap on a filled
 * surface, muted tones otherwise.
 */
#include "Views/Widgets/KeyCap.h"

#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"

#include <QPainter>
#include <cmath>

namespace corvane {

namespace {

constexpr qreal fontSize = 10.5;
constexpr qreal paddingX = 5;
constexpr qreal paddingY = 1.5;
constexpr qreal cornerRadius = 4;

QColor withOpacity(QColor color, qreal opacity)
{
    // Scales the alpha the colour already has: 0.5 at an opacity of 0.8 becomes 0.4.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

KeyCap::KeyCap(const QString& key, bool onFill, QWidget* parent)
    : QWidget(parent)
    , m_key(key)
    , m_onFill(onFill)
{
    // The size hint measures with this font, and the fixed policy below holds the widget to that
    // hint.
    setFont(systemFont(fontSize, QFont::DemiBold));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The text is only painted, so assistive tools need it as a name.
    setAccessibleName(key);
}

QColor KeyCap::textColor() const
{
    return m_onFill ? withOpacity(Brand::primaryFg(), 0.8) : Brand::muted();
}

QColor KeyCap::borderColor() const
{
    return m_onFill ? withOpacity(Brand::primaryFg(), 0.45) : Brand::borderLoud();
}

QSize KeyCap::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounds up so the text is never cut: an advance of 7.2 plus 10 of padding gives 18.
    return { int(std::ceil(metrics.horizontalAdvance(m_key) + 2 * paddingX)),
        int(std::ceil(metrics.height() + 2 * paddingY)) };
}

void KeyCap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(textColor());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, m_key);
    // The 1-point line lies inside the bounds.
    const QRectF edge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.strokePath(continuousRoundedRect(edge, cornerRadius), QPen(borderColor(), 1));
}

} // namespace corvane
