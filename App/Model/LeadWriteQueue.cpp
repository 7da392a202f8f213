#include "Model/LeadWriteQueue.h"

#include <QMetaObject>

namespace corvane {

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
    queue->m_lines[leadID].waiting.push_back(waiting);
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
    // from inside the one that just ended.
    const std::coroutine_handle<> next = line->waiting.front();
    line->waiting.pop_front();
    QMetaObject::invokeMethod(
        this, [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace corvane
