/*
 * Paints a named symbol, centred in the widget. The tint is called at each paint rather than
 * stored as a colour, so a repaint is enough to pick up a new look.
 */
#include "Views/Widgets/SymbolView.h"

#include "Views/Theme/Icons.h"

#include <QPainter>
#include <cmath>

namespace corvane {

SymbolView::SymbolView(const QString& symbol, qreal size, Tint tint, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolView::setTint(Tint tint)
{
    m_tint = tint;
    update();
}

QSize SymbolView::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return { side, side };
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Rounded up as in sizeHint, so a size of 12.5 is drawn 13 pixels square and fills the hinted
    // size.
    const int side = int(std::ceil(m_size));
    const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
    Icons::icon(m_symbol, m_tint()).paint(&painter, square);
}

} // namespace corvane
