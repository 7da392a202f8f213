/*
 * Paints an icon centred in whatever rectangle the layout gives it. The setters only store a value
 * and ask for a repaint, since the size hint depends on the size alone.
 */
#include "Shell/SymbolView.h"

#include "Theme/Icons.h"

#include <QPainter>
#include <cmath>

namespace corvane {

SymbolView::SymbolView(const QString& symbol, ColorSource color, qreal size, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_color(std::move(color))
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

SymbolView::SymbolView(const QString& symbol, Brand::Color color, qreal size, QWidget* parent)
    : SymbolView(symbol, brandColor(color), size, parent)
{
}

void SymbolView::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(ColorSource color)
{
    m_color = std::move(color);
    update();
}

QSize SymbolView::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 14.5 gives a widget of 15 by 15, in
    // which paintEvent centres the square.
    const int side = int(std::ceil(m_size));
    return { side, side };
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRectF square(0, 0, m_size, m_size);
    square.moveCenter(QRectF(rect()).center());
    Icons::icon(m_symbol, color())
        .paint(&painter, square.toAlignedRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

} // namespace corvane
