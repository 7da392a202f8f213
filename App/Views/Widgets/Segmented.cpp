/*
 * Draws a rounded track and, on top of it, a row of buttons that paint themselves raised while
 * checked. The checked state is set through add or by whoever holds the button, since a click
 * leaves it as it was. The track and its buttons share the inset and the radius, which keeps their
 * curves parallel.
 */
#include "Views/Widgets/Segmented.h"

#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"

#include <QHBoxLayout>
#include <QPainter>

namespace corvane {

namespace {

constexpr int inset = 2;
constexpr qreal radius = 6;

} // namespace

SegmentButton::SegmentButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    // Without this setChecked would have no effect and no segment could be raised.
    setCheckable(true);
    setFont(systemFont(12.5));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize SegmentButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Leaves 12 pixels at each side of the title and 4 above and below. The width is measured in
    // the button's own font, so choosing a segment, which draws its title heavier, does not change
    // the row's size.
    return { metrics.horizontalAdvance(text()) + 24, metrics.height() + 8 };
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        // Half a pixel in from each edge, the outline one pixel wide falls on whole pixels and
        // inside the button.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Raised: lighter than the track in either look.
        painter.fillPath(continuousRoundedRect(area, radius - inset),
            Brand::scheme() == Scheme::dark ? Brand::borderLoud() : Brand::surface());
        painter.setPen(QPen(Brand::border(), 1));
        painter.drawPath(continuousRoundedRect(area, radius - inset));
    }
    painter.setPen(isEnabled() ? Brand::text() : Brand::faint());
    QFont label = font();
    label.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
    painter.setFont(label);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

Segmented::Segmented(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SegmentButton* Segmented::add(const QString& title, bool chosen)
{
    // The layout makes the row the button's parent, so the list only refers to it. Buttons added
    // earlier keep their checked state, whatever is passed here.
    auto* button = new SegmentButton(title);
    button->setChecked(chosen);
    layout()->addWidget(button);
    m_buttons.append(button);
    return button;
}

QList<QAbstractButton*> Segmented::buttons() const
{
    return m_buttons;
}

void Segmented::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), radius), Brand::surface2());
}

} // namespace corvane
