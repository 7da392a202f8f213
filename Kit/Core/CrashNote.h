#pragma once

#include <QByteArray>

namespace corvane::crash_note {

// Installs the process-wide handlers that leave a short note at `path` when the process dies:
// "Uncaught NAME: REASON" and the call stack after an uncaught C++ exception, "Fatal signal N"
// after SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGTRAP or SIGFPE. Call once, early, on the main thread.
void install(const QByteArray& path);

} // namespace corvane::crash_note
