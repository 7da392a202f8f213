#pragma once

// Shared by the libFuzzer harnesses: a Qt application for the parts that need an event loop,
// the checks that turn a wrong answer into a finding, and a small deterministic chunker that lets
// the fuzzer choose how input is split across reads.

#include <QByteArray>
#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace corvane::fuzz {

inline void application()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
}

// A wrong answer is as much a finding as a crash.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "check failed at %s:%d: %s\n", __FILE__, __LINE__, #condition);                       \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// Cuts bytes into pieces of 1 to `largest` bytes, sized by a seed the fuzzer picks.
class Chunker {
public:
    Chunker(std::uint8_t seed, int largest)
        : m_state(seed * 2654435761u + 1)
        , m_largest(largest)
    {
    }

    qsizetype next()
    {
        m_state = m_state * 1103515245u + 12345u;
        return 1 + static_cast<qsizetype>((m_state >> 16) % static_cast<unsigned>(m_largest));
    }

private:
    unsigned m_state;
    int m_largest;
};

inline QByteArray bytes(const std::uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace corvane::fuzz
