#include "Core/CrashNote.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace corvane::crash_note {

namespace {

// Everything the signal handler reads is prepared here before it is installed, in fixed
// buffers that are never freed: inside a signal handler only open, write, close, signal and
// raise are called, and nothing is allocated or locked.
char crashPath[PATH_MAX];
bool crashPathSet = false;

struct SignalNote {
    int number;
    char text[32];
    size_t length;
};

// The order in which the handlers are installed.
std::array<SignalNote, 6> signalNotes{ { { SIGABRT, {}, 0 }, { SIGSEGV, {}, 0 }, { SIGBUS, {}, 0 }, { SIGILL, {}, 0 },
    { SIGTRAP, {}, 0 }, { SIGFPE, {}, 0 } } };

// Set once the exception handler has left its note: the abort that follows must not replace the
// exception's name and reason with a bare "Fatal signal 6".
volatile sig_atomic_t exceptionNoted = 0;

// A stack of its own, so that a stack overflow can still leave its note.
alignas(16) char alternateStack[64 * 1024];

extern "C" void onFatalSignal(int number)
{
    if (crashPathSet && !exceptionNoted) {
        for (const SignalNote& note : signalNotes) {
            if (note.number != number)
                continue;
            const int fd = open(crashPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                const ssize_t written = write(fd, note.text, note.length);
                (void)written;
                close(fd);
            }
            break;
        }
    }
    signal(number, SIG_DFL);
    raise(number);
}

std::string demangled(const char* name)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && readable ? readable : name;
    std::free(readable);
    return result;
}

// Runs outside any signal handler (std::terminate is an ordinary call), so it may build its text
// freely; it writes the note atomically and then ends the process as terminate would have.
[[noreturn]] void onTerminate()
{
    const std::exception_ptr current = std::current_exception();
    if (current && crashPathSet) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        std::string note = "Uncaught ";
        note += type ? demangled(type->name()) : std::string("exception");
        note += ": ";
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& exception) {
            note += exception.what();
        } catch (...) {
        }
        void* frames[128];
        const int count = backtrace(frames, 128);
        if (char** symbols = backtrace_symbols(frames, count)) {
            for (int i = 0; i < count; ++i) {
                note += '\n';
                note += symbols[i];
            }
            std::free(symbols);
        }

        const std::string temporary = std::string(crashPath) + ".tmp";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const bool complete = write(fd, note.data(), note.size()) == static_cast<ssize_t>(note.size());
            close(fd);
            if (complete && rename(temporary.c_str(), crashPath) == 0)
                exceptionNoted = 1;
            else
                unlink(temporary.c_str());
        }
    }
    std::abort();
}

} // namespace

void install(const QByteArray& path)
{
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof(crashPath))
        return;
    std::memcpy(crashPath, path.constData(), static_cast<size_t>(path.size()));
    crashPath[path.size()] = '\0';
    for (SignalNote& note : signalNotes) {
        const int length = std::snprintf(note.text, sizeof(note.text), "Fatal signal %d\n", note.number);
        note.length = static_cast<size_t>(length);
    }
    crashPathSet = true;

    std::set_terminate(onTerminate);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    sigaltstack(&stack, nullptr);
    for (const SignalNote& note : signalNotes) {
        struct sigaction action { };
        action.sa_handler = onFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK | SA_NODEFER;
        sigaction(note.number, &action, nullptr);
    }
}

} // namespace corvane::crash_note
