#pragma once

#include <QObject>

class QSocketNotifier;

namespace corvane {

// Turns SIGTERM and SIGINT (the session ending, a kill from a terminal) into a signal on the main
// thread, so that they end the application by its own quit steps instead of cutting it off. The
// signal handler only writes a byte to a pipe, which is safe inside a handler. One per process.
class TerminationRequests : public QObject {
    Q_OBJECT
public:
    explicit TerminationRequests(QObject* parent = nullptr);
    ~TerminationRequests() override;

    // Whether the handlers are in place.
    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void requested();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace corvane
