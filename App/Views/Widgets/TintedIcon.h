#pragma once

#include "Views/Widgets/PlainText.h"

class QAbstractButton;
class QPoint;
class QSize;
class QWidget;
class QMenu;
class QToolButton;

namespace corvane {

// Gives the button the symbol as its icon in the tint, drawn again whenever the look changes.
void setTintedIcon(QAbstractButton* button, const QString& symbol, Tint tint);

// Makes the tool button open `menu` below itself when clicked, without the arrow a tool button
// with a menu draws, and without waiting for the menu to close.
void openMenuOnClick(QToolButton* button, QMenu* menu);
// Where a menu of that size opens for `anchor`: below it, kept inside the window where it fits,
// and always wholly on the screen.
QPoint menuPlace(const QWidget* anchor, const QSize& menu);

} // namespace corvane
