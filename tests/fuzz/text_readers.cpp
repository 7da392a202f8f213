// The rate-limit and closed-thread readers over any page or message text.

#include "FuzzSupport.h"
#include "Sender/ClosedThread.h"
#include "Sender/RateLimit.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // Malformed UTF-8 becomes replacement characters instead of failing, so no input is turned
    // away before the readers.
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    // Finding no wait is a valid answer; a returned one must lie in the range, both ends included.
    if (const std::optional<int> wait = RateLimit::wait(text))
        FUZZ_CHECK(*wait >= 5 && *wait <= 1800);
    if (const std::optional<QString> reason = RepliesClosed::reason(text))
        FUZZ_CHECK(reason->endsWith(QStringLiteral(", so Corvane moved it to Skipped.")));
    return 0;
}
