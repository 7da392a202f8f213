#pragma once

#include <QString>

namespace corvane {

// The last `count` user-perceived characters (grapheme clusters) of `text`, never cut inside one.
QString lastCharacters(const QString& text, int count);

} // namespace corvane
