/*
 * Recognises a rate-limit skip by the marker that opens its text.
 */
#include "Sender/SendPhase.h"

namespace corvane {

const QString rateLimitMarker = QStringLiteral("\x01ratelimit\x01");

bool isRateLimitRetry(const QString& skipText)
{
    return skipText.startsWith(rateLimitMarker);
}

} // namespace corvane
