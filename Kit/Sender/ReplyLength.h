#pragma once

#include "Core/Site.h"

#include <QString>
#include <optional>

namespace corvane {

// Whether a site takes a reply of this length, counted as the site counts it (X counts every link
// as 23 characters) on the text as it goes into the reply box: none when it fits, else the reason
// in the posting engine's words.
std::optional<QString> tooLongFor(Site site, const QString& typed);

// The same for a drafted reply, laid out first as the site's recipe types it.
std::optional<QString> draftTooLongFor(Site site, const QString& draft);

} // namespace corvane
