#pragma once

#include <QByteArray>
#include <optional>

namespace corvane::LocalBrain {

// Shrinks a PNG screenshot for the local model: longer side at most 768 pixels, JPEG at quality
// 60. Nullopt when the bytes do not decode or the encoding fails.
std::optional<QByteArray> smallJPEG(const QByteArray& png);

} // namespace corvane::LocalBrain
