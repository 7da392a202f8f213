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
//
// A queue that goes (its model is destroyed) ends the writes still waiting for their turn: each
// one's `enter` throws `CancelledError` from the event loop, so the waiting coroutines unwind and
// free what they hold instead of staying suspended for ever.
class LeadWriteQueue : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LeadWriteQueue() override;

    struct Entry {
        LeadWriteQueue* queue;
        QString leadID;
        // Set when the queue went before this write's turn came.
        mutable bool abandoned = false;
        bool await_ready() const;
        void await_suspend(std::coroutine_handle<> waiting) const;
        void await_resume() const;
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
    struct Waiting {
        std::coroutine_handle<> handle;
        // The awaiter in the waiting coroutine's frame, alive for as long as it is suspended.
        const Entry* entry;
    };
    struct Line {
        bool busy = false;
        std::deque<Waiting> waiting;
    };

    void leave(const QString& leadID);

    QHash<QString, Line> m_lines;
};

} // namespace corvane
