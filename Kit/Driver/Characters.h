#pragma once

#include <QString>

namespace corvane {

// Cuts texts the user sees by characters as the user perceives them (grapheme clusters), never
// inside one.
QString firstCharacters(const QString& text, int count);
QString lastCharacters(const QString& text, int count);

} // namespace corvane
