#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace corvane::test {

// A window manager on the test's own display, as a user's desktop has one: openbox, started on
// $DISPLAY before the application connects, so the application meets it as it would at login. It
// ends with the test, and with the test's process if that is killed.
class Openbox {
public:
    Openbox()
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    ~Openbox()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    // Waits up to 20 s until it manages new windows. At start-up it takes over the windows already
    // there and then drops the keyboard focus, so a window that came earlier would lose its focus:
    // it counts as ready once it has framed a window mapped after it started.
    bool ready()
    {
        if (m_pid <= 0)
            return false;
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t probe = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection, probe);
        xcb_flush(connection);
        bool framed = false;
        for (int tries = 0; !framed && tries < 400; ++tries) {
            if (::waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = -1;
                break;
            }
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, probe), nullptr);
            framed = tree && tree->parent != screen->root;
            std::free(tree);
            if (!framed)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        xcb_destroy_window(connection, probe);
        xcb_disconnect(connection);
        return framed;
    }

private:
    pid_t m_pid = -1;
};

} // namespace corvane::test
