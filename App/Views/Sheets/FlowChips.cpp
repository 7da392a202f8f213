/*
 * Lays out places as capsule buttons in rows and keeps the set of chosen place ids. The
 * constructor builds every row and chip from the list, and each press changes the one set and
 * sends it whole through pickedChanged. A chip's on state is fixed when it is made, so showing a
 * changed set takes a new FlowChips built with it.
 */
#include "Views/Sheets/FlowChips.h"

#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr qreal markSize = 10;
constexpr int markSpacing = 4;
constexpr int paddingX = 10;
constexpr int paddingY = 5;

QFont chipFont()
{
    return systemFont(12.5, QFont::Medium);
}

} // namespace

PlaceChip::PlaceChip(const Place& place, bool on, QWidget* parent)
    : QAbstractButton(parent)
    , m_id(place.id)
    , m_on(on)
{
    setText(place.title());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Measured with the font and paddings that paintEvent uses, so both must change together or the
// text is cut. A text 60 wide gives 80 when off and 60 + 20 + 14 = 94 when on.
QSize PlaceChip::sizeHint() const
{
    const QFontMetricsF metrics(chipFont());
    qreal width = metrics.horizontalAdvance(text()) + 2 * paddingX;
    if (m_on)
        width += markSize + markSpacing;
    return { int(std::ceil(width)), int(std::ceil(metrics.height() + 2 * paddingY)) };
}

void PlaceChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const qreal radius = area.height() / 2;
    if (m_on) {
        painter.fillPath(continuousRoundedRect(area, radius), Brand::primaryBg());
    } else {
        painter.fillPath(continuousRoundedRect(area, radius), Brand::surface());
        painter.setPen(QPen(Brand::border(), 1));
        // The half-pixel inset keeps the 1-pixel outline inside the widget, and the radius shrinks
        // with it so the curve follows the fill.
        painter.drawPath(continuousRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    }
    const QColor color = m_on ? Brand::primaryFg() : Brand::text();
    qreal x = paddingX;
    if (m_on) {
        const QRectF mark(x, (height() - markSize) / 2, markSize, markSize);
        Icons::icon(QStringLiteral("checkmark"), color).paint(&painter, mark.toAlignedRect());
        x += markSize + markSpacing;
    }
    painter.setFont(chipFont());
    painter.setPen(color);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

FlowChips::FlowChips(const QList<Place>& places, const QSet<QString>& picked, QWidget* parent)
    : QWidget(parent)
    , m_picked(picked)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QHBoxLayout* row = nullptr;
    for (qsizetype i = 0; i < places.size(); ++i) {
        // Opens a row before the chip that needs it: 9 places start rows at 0, 4 and 8, and an
        // empty list makes none.
        if (i % perRow == 0) {
            row = new QHBoxLayout;
            row->setSpacing(6);
            column->addLayout(row);
            ++m_rows;
        }
        const Place& place = places[i];
        auto* chip = new PlaceChip(place, m_picked.contains(place.id));
        chip->setObjectName(place.id);
        row->addWidget(chip, 0, Qt::AlignVCenter);
        m_chips.append(chip);
        // The id is copied because the caller's list may be gone by the time of a press. Picked
        // ids that have no chip stay in the set.
        connect(chip, &QAbstractButton::clicked, this, [this, id = place.id] {
            if (m_picked.contains(id))
                m_picked.remove(id);
            else
                m_picked.insert(id);
            Q_EMIT pickedChanged(m_picked);
        });
    }
    // Added after the last chip, so a short row stays at the left.
    for (int i = 0; i < column->count(); ++i)
        if (auto* line = qobject_cast<QHBoxLayout*>(column->itemAt(i)->layout()))
            line->addStretch(1);
}

} // namespace corvane
