#include "Transport.h"

#include "DaemonSocket.h"
#include "Driver.h"
#include "McpServer.h"
#include "UserDaemon.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace corvane::cua {

namespace {

int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(signalPipe[1], &byte, 1);
}

QCoro::Task<void> closeAndQuit(Driver* driver, int status)
{
    // Asked to end by a signal and by its socket going away at once, the browsers close once.
    static bool ending = false;
    if (std::exchange(ending, true))
        co_return;
    co_await driver->shutdown();
    QCoreApplication::exit(status);
}

// SIGTERM and SIGINT close the browsers properly, then end the event loop.
void quitOnSignals(Driver* driver)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier, driver] {
        notifier->setEnabled(false);
        closeAndQuit(driver, 0);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

// Reads standard input as it comes; `done` runs at its end.
template <class OnBytes, class OnEnd> void readStdin(QObject* context, OnBytes onBytes, OnEnd onEnd)
{
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, onBytes, onEnd] {
        char chunk[65536];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n > 0) {
            onBytes(QByteArray(chunk, n));
        } else if (n == 0 || errno != EINTR) {
            notifier->setEnabled(false);
            onEnd();
        }
    });
}

// Carries lines both ways between standard input/output and the daemon, until either side ends.
// The end of standard input is the client's own goodbye: what it wrote last still reaches the
// daemon, and the relay ends quietly. Only a daemon that goes first is an error.
void relay(QLocalSocket& socket)
{
    auto clientEnded = std::make_shared<bool>(false);
    QObject::connect(
        &socket, &QLocalSocket::readyRead, &socket, [&socket] { writeAll(STDOUT_FILENO, socket.readAll()); });
    QObject::connect(&socket, &QLocalSocket::disconnected, qApp, [clientEnded] {
        if (*clientEnded) {
            QCoreApplication::exit(0);
            return;
        }
        ::fprintf(stderr, "cua-driver: the daemon went away\n");
        QCoreApplication::exit(1);
    });
    readStdin(
        &socket, [&socket](const QByteArray& bytes) { socket.write(bytes); },
        [&socket, clientEnded] {
            *clientEnded = true;
            // Closes once everything written has gone out; `disconnected` then ends the relay.
            socket.disconnectFromServer();
            if (socket.state() == QLocalSocket::UnconnectedState)
                QCoreApplication::exit(0);
        });
}

QCoro::Task<void> reachAndRelay(QLocalSocket& socket, QString program, Sleeper& sleeper)
{
    const QString failure = co_await UserDaemon::reach(socket, program, sleeper);
    if (!failure.isEmpty()) {
        ::fprintf(stderr, "cua-driver: %s\n", qPrintable(failure));
        QCoreApplication::exit(1);
        co_return;
    }
    relay(socket);
}

} // namespace

int runDaemon(const QString& socketPath, bool allowExistingProfile)
{
    Driver driver(DriverOptions::fromEnvironment(allowExistingProfile), std::make_shared<TimerSleeper>());
    quitOnSignals(&driver);
    DaemonSocket listener;
    QString error;
    if (!listener.listen(socketPath, &error)) {
        ::fprintf(stderr, "cua-driver: can't listen on %s: %s\n", qPrintable(socketPath), qPrintable(error));
        return 1;
    }
    QObject::connect(&listener, &DaemonSocket::unreachable, &listener, [&driver] { closeAndQuit(&driver, 0); });
    QObject::connect(&listener, &DaemonSocket::connected, &listener, [&driver](QLocalSocket* socket) {
        auto* mcp = new McpServer(&driver, socket);
        QObject::connect(mcp, &McpServer::send, socket, [socket](const QByteArray& line) { socket->write(line); });
        QObject::connect(socket, &QLocalSocket::readyRead, mcp, [socket, mcp] { mcp->feed(socket->readAll()); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    });
    const int status = QCoreApplication::exec();
    listener.close();
    return status;
}

int runRelay(const QString& socketPath)
{
    ::signal(SIGPIPE, SIG_IGN);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000)) {
        ::fprintf(stderr, "cua-driver: no daemon answers on %s: %s\n", qPrintable(socketPath),
            qPrintable(socket.errorString()));
        return 1;
    }
    relay(socket);
    return QCoreApplication::exec();
}

int runInstalled(const QString& program)
{
    ::signal(SIGPIPE, SIG_IGN);
    QLocalSocket socket;
    TimerSleeper sleeper;
    // Started from the running loop, so that a failure can end it.
    QTimer::singleShot(0, &socket, [&socket, program, &sleeper] { reachAndRelay(socket, program, sleeper); });
    return QCoreApplication::exec();
}

} // namespace corvane::cua
