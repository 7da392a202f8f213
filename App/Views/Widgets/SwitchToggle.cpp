#include "Views/Widgets/SwitchToggle.h"

#include "Views/Theme/Brand.h"

#include <QPainter>
#include <QPixmap>

namespace corvane {

namespace {

constexpr int trackWidth = 32;
constexpr int trackHeight = 18;
constexpr int knobInset = 2;
constexpr qreal disabledOpacity = 0.55;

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
    // Drawn whole first, then faded as one when disabled: the knob keeps standing out from its
    // track, so the switch still shows which way it stands.
    const qreal scale = devicePixelRatioF();
    QPixmap face(size() * scale);
    face.setDevicePixelRatio(scale);
    face.fill(Qt::transparent);
    {
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(0, 0, trackWidth, trackHeight).translated(0, (height() - trackHeight) / 2.0);
        painter.setPen(Qt::NoPen);
        // Off, the track is still dark enough to stand out from the page and to set the white knob
        // apart, in either look: a pale track made the switch all but vanish.
        painter.setBrush(m_on ? Brand::controlTint() : Brand::faint());
        painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
        const qreal knob = trackHeight - 2 * knobInset;
        const qreal x = m_on ? track.right() - knobInset - knob : track.left() + knobInset;
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(x, track.top() + knobInset, knob, knob));
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Brand::accent(), 1.5));
            painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), trackHeight / 2.0 + 1, trackHeight / 2.0 + 1);
        }
    }
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1 : disabledOpacity);
    painter.drawPixmap(0, 0, face);
}

} // namespace corvane
