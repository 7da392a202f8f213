#pragma once

#include <QString>

namespace corvane {

// Lower-cases the text and collapses every run of white space into one space, none at the ends:
// how a reply is compared with what a page shows, whatever the page did to case and spacing.
QString squash(const QString& text);

// The start of a reply that proves it is on a page: its first 40 squashed characters.
QString replyProbe(const QString& text);

// True when `haystack`, squashed, holds the probe.
bool holdsProbe(const QString& haystack, const QString& probe);

} // namespace corvane
