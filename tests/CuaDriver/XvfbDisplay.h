#pragma once

#include <QByteArray>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvane::test {

// An X display of the test's own, for what needs a real desktop: a browser with windows and the
// X11 clipboard that the application writes and the browser pastes from. Xvfb picks a free
// display number and reports it; it listens on its local socket only. Made before the
// application object, which connects to it (the test's platform becomes xcb).
class XvfbDisplay {
public:
    XvfbDisplay()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 9);
        char* argv[] = { const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("9"),
            const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1280x1024x24"),
            const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr };
        const bool spawned = ::posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (!spawned) {
            m_pid = -1;
            ::close(fds[0]);
            return;
        }
        // The number comes once the server takes connections; the end of the pipe means it failed.
        QByteArray number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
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

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};

} // namespace corvane::test
