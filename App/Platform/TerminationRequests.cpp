/*
 * Carries SIGTERM and SIGINT out of the signal handler into the event loop. The handler writes one
 * byte to one end of a socket pair; a notifier on the other end drains it and emits requested().
 * The pair is process-wide, so an object created while it is open gets no notifier and its
 * destructor changes nothing.
 */
#include "Platform/TerminationRequests.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

namespace {

int wakeFds[2] = { -1, -1 };

void onTermination(int)
{
    const char byte = 1;
    // Nothing can be done about a full pipe here; one waiting byte is enough anyway.
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
}

} // namespace

TerminationRequests::TerminationRequests(QObject* parent)
    : QObject(parent)
{
    if (wakeFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0)
        return;
    m_notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(wakeFds[1], bytes, sizeof bytes) > 0) { }
        Q_EMIT requested();
    });
    struct sigaction action { };
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

TerminationRequests::~TerminationRequests()
{
    if (!m_notifier)
        return;
    // Default handling returns before the ends close, so no late signal writes to a closed
    // descriptor.
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}

} // namespace corvane
