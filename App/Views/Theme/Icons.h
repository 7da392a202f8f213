#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace corvane::Icons {

// The icon of a symbol name ("paperplane.fill", "logo-reddit") drawn in one colour, sharp at any
// size and scale. Disabled, it is drawn at reduced opacity. An unknown name gives a null icon.
QIcon icon(const QString& symbol, const QColor& color);
// The same drawn once at `size` device-independent pixels and the given scale.
QPixmap pixmap(const QString& symbol, const QColor& color, const QSize& size, qreal scale = 1);
bool exists(const QString& symbol);
// Every symbol name the application carries, sorted.
QStringList symbols();

} // namespace corvane::Icons
