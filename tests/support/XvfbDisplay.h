#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::test {

// An X display of the test's own, for what needs a real desktop: a browser with windows and the
// X11 clipboard that the application writes and the browser pastes from. Xvfb picks a free
// display number itself, so parallel runs never collide, and listens on its local socket only.
// Made before the application object, which connects to it: DISPLAY names it and Qt's platform
// becomes xcb.
class XvfbDisplay {
public:
    XvfbDisplay()
    {
        int report[2];
        if (::pipe(report) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(report[0]);
            // A test that crashes or is killed for its time-out takes its display with it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const QByteArray fd = QByteArray::number(report[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(report[1]);
        if (m_pid < 0) {
            ::close(report[0]);
            return;
        }
        // The number comes once the server takes clients; the pipe's end without one means it
        // failed, and a server that hangs gets 20 s.
        QByteArray number;
        pollfd wait{ report[0], POLLIN, 0 };
        char c = 0;
        while (::poll(&wait, 1, 20000) == 1 && ::read(report[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(report[0]);
        if (number.isEmpty())
            return;
        m_display = ':' + number;
        ::setenv("DISPLAY", m_display.constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

    ~XvfbDisplay()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ready() const { return !m_display.isEmpty(); }
    const QByteArray& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};

} // namespace corvane::test

// main() for a test that runs on a display of its own, under a QGuiApplication.
#define CORVANE_TEST_MAIN_ON_XVFB(TestObject)                                                                          \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        const corvane::test::XvfbDisplay display;                                                                      \
        if (!display.ready()) {                                                                                        \
            std::fputs("Xvfb did not start.\n", stderr);                                                               \
            return 1;                                                                                                  \
        }                                                                                                              \
        QGuiApplication app(argc, argv);                                                                               \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
