#pragma once

#include <QObject>
#include <QPointer>

namespace corvane {

// Taken before an operation waits (a request, a sleep, a dialog), asked after it: false once the
// owner is gone or, when it watches an account generation, once that generation has moved on.
// What an operation brings back after that belongs to nobody and is dropped.
class StillCurrent {
public:
    explicit StillCurrent(const QObject* owner)
        : m_owner(owner)
    {
    }
    // `generation` lives in `owner` and is read only while the owner lives.
    StillCurrent(const QObject* owner, const quint64* generation)
        : m_owner(owner)
        , m_generation(generation)
        , m_taken(*generation)
    {
    }

    explicit operator bool() const { return m_owner && (!m_generation || *m_generation == m_taken); }

private:
    QPointer<const QObject> m_owner;
    const quint64* m_generation = nullptr;
    quint64 m_taken = 0;
};

} // namespace corvane
