/*
 * Wraps a widget and tints it while the model's settings focus equals its id. A single level from
 * 0 to 1 drives both the side margins and the strength of the wash, so the two stay in step.
 * follow turns focus changes into an animation, whose values reach the widget through setLevel.
 */
#include "Views/Settings/SettingsSpot.h"

#include "Model/NavigationState.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

namespace corvane {

SettingsSpot::SettingsSpot(const QString& spot, NavigationState& navigation, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_spot(spot)
    , m_navigation(navigation)
    , m_content(content)
{
    setObjectName(QStringLiteral("spot-") + spot);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    content->setParent(this);
    m_layout->addWidget(content);

    m_animation.setDuration(400);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setLevel(value.toReal()); });
    connect(&navigation, &NavigationState::settingsFocusChanged, this, &SettingsSpot::follow);
    // A spot asked for before the page was built shows at once, without easing in.
    m_tinted = navigation.settingsFocus() == spot;
    setLevel(m_tinted ? 1 : 0);
}

void SettingsSpot::follow()
{
    const bool tinted = m_navigation.settingsFocus() == m_spot;
    // Focus moving between two other spots changes nothing here, and a fade under way is not
    // restarted.
    if (tinted == m_tinted)
        return;
    m_tinted = tinted;
    m_animation.stop();
    // Starts from the present level, so a fade-out caught at 0.4 turns round there instead of
    // dropping to 0 first.
    m_animation.setStartValue(m_level);
    m_animation.setEndValue(tinted ? 1.0 : 0.0);
    m_animation.start();
}

void SettingsSpot::setLevel(qreal level)
{
    m_level = level;
    // Margins are whole pixels: level 0.46 gives 4.6, rounded to 5.
    const int side = int(std::lround(inset * level));
    m_layout->setContentsMargins(side, 0, side, 0);
    update();
}

void SettingsSpot::paintEvent(QPaintEvent*)
{
    if (m_level <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor wash = Brand::accent();
    wash.setAlphaF(opacity * m_level);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), radius), wash);
}

} // namespace corvane
