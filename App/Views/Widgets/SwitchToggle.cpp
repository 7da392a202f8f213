#include "Views/Widgets/SwitchToggle.h"

#include "Views/Theme/Brand.h"

#include <QPainter>

namespace corvane {

namespace {

constexpr int trackWidth = 32;
constexpr int trackHeight = 18;
constexpr int knobInset = 2;

} // namespace

SwitchToggle::SwitchToggle(const QString& name, QWidget* parent)
    : QAbstractButton(parent)
{
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT flipped(!m_on); });
}

void SwitchToggle::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

QSize SwitchToggle::sizeHint() const
{
    return { trackWidth, trackHeight };
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(0, 0, trackWidth, trackHeight).translated(0, (height() - trackHeight) / 2.0);
    QColor fill = m_on ? Brand::controlTint() : Brand::borderLoud();
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    const qreal knob = trackHeight - 2 * knobInset;
    const qreal x = m_on ? track.right() - knobInset - knob : track.left() + knobInset;
    QColor knobColor(Qt::white);
    if (!isEnabled())
        knobColor = Brand::surface2();
    painter.setBrush(knobColor);
    painter.drawEllipse(QRectF(x, track.top() + knobInset, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Brand::accent(), 1.5));
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), trackHeight / 2.0 + 1, trackHeight / 2.0 + 1);
    }
}

} // namespace corvane
