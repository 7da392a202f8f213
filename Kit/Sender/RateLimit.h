#pragma once

#include <QString>
#include <optional>

namespace corvane {

// Reads a site's request to slow down out of a page or message text.
namespace RateLimit {
// The seconds the site asked to wait (always 5...1800), or nullopt when the text is not a
// rate-limit message. A rate-limit phrase without a usable figure means ten minutes.
std::optional<int> wait(const QString& text);
} // namespace RateLimit

} // namespace corvane
