#include "Model/LeadWriteQueue.h"

#include "Core/Cancellation.h"
#include "Model/StillCurrent.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace corvane {

LeadWriteQueue::~LeadWriteQueue()
{
    // Resumed later from the event loop, not from inside the destructor: what the coroutines'
    // callers do when the write fails must not run while their model is half destroyed.
    QObject* loop = QCoreApplication::instance();
    for (Line& line : m_lines) {
        for (const Waiting& waiting : line.waiting) {
            waiting.entry->abandoned = true;
            if (loop)
                QMetaObject::invokeMethod(
                    loop, [handle = waiting.handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }
}

bool LeadWriteQueue::Entry::await_ready() const
{
    Line& line = queue->m_lines[leadID];
    if (line.busy)
        return false;
    line.busy = true;
    return true;
}

void LeadWriteQueue::Entry::await_suspend(std::coroutine_handle<> waiting) const
{
    queue->m_lines[leadID].waiting.push_back(Waiting{ waiting, this });
}

void LeadWriteQueue::Entry::await_resume() const
{
    if (abandoned)
        throw CancelledError();
}

void LeadWriteQueue::leave(const QString& leadID)
{
    auto line = m_lines.find(leadID);
    if (line == m_lines.end())
        return;
    if (line->waiting.empty()) {
        m_lines.erase(line);
        return;
    }
    // The turn passes on (the line stays busy); the next write resumes from the event loop, not
    // from inside the one that just ended. A queue gone by then has no turn left to give.
    const Waiting next = line->waiting.front();
    line->waiting.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [still = StillCurrent(this), next] {
            if (!still)
                next.entry->abandoned = true;
            next.handle.resume();
        },
        Qt::QueuedConnection);
}

} // namespace corvane
