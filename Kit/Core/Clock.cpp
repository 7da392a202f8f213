/*
 * Shares one clock, built on the first call; C++ makes that initialisation thread-safe.
 */
#include "Core/Clock.h"

namespace corvane {

SystemClock& SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

} // namespace corvane
