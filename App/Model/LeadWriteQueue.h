#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <coroutine>
#include <deque>

namespace corvane {

// Keeps the web-service writes for one lead in the order they were made: a write waits until the
// one before it for the same lead has been answered, so a quick approve-then-skip cannot reach
// the service as skip-then-approve. Writes for different leads do not wait for each other.
//
//     co_await queue.enter(leadID);
//     const LeadWriteQueue::Turn turn(queue, leadID);
//     ... the request ...
class LeadWriteQueue : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    struct Entry {
        LeadWriteQueue* queue;
        QString leadID;
        bool await_ready() const;
        void await_suspend(std::coroutine_handle<> waiting) const;
        void await_resume() const noexcept { }
    };

    // Ends the holder's turn when it goes out of scope, however the write ended. A write can
    // outlive its model, and the queue with it: then there is no turn left to hand on.
    class Turn {
    public:
        Turn(LeadWriteQueue& queue, QString leadID)
            : m_queue(&queue)
            , m_leadID(std::move(leadID))
        {
        }
        ~Turn()
        {
            if (m_queue)
                m_queue->leave(m_leadID);
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        QPointer<LeadWriteQueue> m_queue;
        QString m_leadID;
    };

    // Resumes when it is this write's turn; at once when no write of the lead is under way.
    Entry enter(const QString& leadID) { return { this, leadID }; }

private:
    struct Line {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

    void leave(const QString& leadID);

    QHash<QString, Line> m_lines;
};

} // namespace corvane
