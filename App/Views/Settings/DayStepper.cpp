/*
 * Shows a number with two small arrows and turns clicks into requests. A click does not change the
 * value: it emits stepped() with the wanted number, and the owner answers with setValue(), which
 * updates the label and the arrows through follow(). Until that happens, further clicks ask for
 * the same number again.
 */
#include "Views/Settings/DayStepper.h"

#include "Views/Settings/SettingsTexts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/TintedIcon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane {

namespace {

QToolButton* arrow(const QString& symbol, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    button->setFixedSize(18, 11);
    button->setIconSize(QSize(9, 9));
    // Holding an arrow down repeats its clicked signal, so a long press goes through the same
    // range checks as single clicks.
    button->setAutoRepeat(true);
    setTintedIcon(button, symbol, Tints::text);
    return button;
}

} // namespace

QRect DayStepper::arrowsFace() const
{
    // One pixel wider on each side than the two arrows together, which fits the margins of 1 round
    // their layout. Two arrows of 18 by 11, stacked without a gap, give a face of 20 by 24.
    return m_up->geometry().united(m_down->geometry()).adjusted(-1, -1, 1, 1);
}

void DayStepper::paintEvent(QPaintEvent*)
{
    // The arrows stand on a face of their own, which shows where the stepper is also while it is
    // disabled and its arrows are faint.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Brand::borderLoud(), 1));
    painter.setBrush(Brand::surface());
    // The shift by half a pixel puts the 1-wide outline on whole pixels, where it is drawn sharp
    // and inside the face.
    painter.drawPath(continuousRoundedRect(QRectF(arrowsFace()).adjusted(0.5, 0.5, -0.5, -0.5), 5));
}

DayStepper::DayStepper(const QString& name, qint64 maximum, QWidget* parent)
    : QWidget(parent)
    , m_maximum(maximum)
{
    setAccessibleName(name);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    m_label = new TextLabel(QString(), corvane::font(TextStyle::body), Tints::secondary, this);
    m_label->setObjectName(QStringLiteral("perDay"));
    line->addWidget(m_label, 0, Qt::AlignVCenter);
    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(1, 1, 1, 1);
    arrows->setSpacing(0);
    m_up = arrow(QStringLiteral("chevron.up"), name + QStringLiteral(" +"), this);
    m_down = arrow(QStringLiteral("chevron.down"), name + QStringLiteral(" -"), this);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    line->addLayout(arrows);
    connect(m_up, &QToolButton::clicked, this, [this] {
        if (m_value < m_maximum)
            Q_EMIT stepped(m_value + 1);
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        // A value above the maximum comes back into range in one step: with 60 shown and a maximum
        // of 50, the down arrow asks for 49.
        if (m_value > 0)
            Q_EMIT stepped(std::min(m_value, m_maximum) - 1);
    });
    follow();
}

void DayStepper::setValue(qint64 value)
{
    // Taken as it is, without clamping, so a stored value above the maximum is shown truthfully;
    // follow() then disables the up arrow.
    m_value = value;
    follow();
}

QString DayStepper::text() const
{
    return m_label->text();
}

void DayStepper::follow()
{
    m_label->setText(SettingsTexts::perDay(m_value));
    m_up->setEnabled(m_value < m_maximum);
    m_down->setEnabled(m_value > 0);
}

} // namespace corvane
