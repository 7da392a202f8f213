/*
 * Keeps a tool button's icon and title in one tint. The colours are taken at construction and when
 * the tint changes, and the scheme they belong to is kept beside them, so a paint under another
 * scheme can tell that they are stale.
 */
#include "Views/Widgets/ToolbarButton.h"

#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"

namespace corvane {

ToolbarButton::ToolbarButton(const QString& symbol, const QString& title, Tint tint, QWidget* parent)
    : QToolButton(parent)
    , m_symbol(symbol)
    , m_tint(tint)
{
    setText(title);
    setFont(corvane::font(TextStyle::body));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setIconSize(QSize(15, 15));
    applyTint();
}

void ToolbarButton::setTint(Tint tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    applyTint();
}

void ToolbarButton::applyTint()
{
    // Noted before the palette and icon are set, so a repaint they cause finds the scheme current
    // and does not come back here.
    m_scheme = Brand::scheme();
    const QColor color = m_tint();
    QPalette palette = this->palette();
    // The disabled group is left as it was.
    palette.setColor(QPalette::Active, QPalette::ButtonText, color);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, color);
    setPalette(palette);
    setIcon(Icons::icon(m_symbol, color));
}

void ToolbarButton::paintEvent(QPaintEvent* event)
{
    // Drawn in another look than its colours were taken in: take them again first.
    if (m_scheme != Brand::scheme())
        applyTint();
    QToolButton::paintEvent(event);
}

} // namespace corvane
