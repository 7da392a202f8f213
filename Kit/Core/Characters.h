#pragma once

#include <QString>

namespace corvane {

// The first `count` user-perceived characters (grapheme clusters) of `text`: a cut never splits
// an emoji with its modifiers or a letter from its accents.
QString firstCharacters(const QString& text, qsizetype count);

} // namespace corvane
