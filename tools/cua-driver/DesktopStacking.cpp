#include "DesktopStacking.h"

#include <QList>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace corvane::stacking {

namespace {

struct Desktop {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;

    Desktop()
    {
        if (!qEnvironmentVariableIsSet("DISPLAY"))
            return;
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return;
        }
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~Desktop()
    {
        if (connection)
            xcb_disconnect(connection);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    xcb_atom_t atom(const char* name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : XCB_NONE;
    }

    // A property of 32-bit values; none when the window does not have it.
    std::optional<QList<quint32>> values(xcb_window_t window, const char* name, xcb_atom_t type) const
    {
        const xcb_atom_t property = atom(name);
        if (property == XCB_NONE)
            return std::nullopt;
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr),
            &std::free);
        if (!reply || reply->type == XCB_NONE || reply->format != 32)
            return std::nullopt;
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        return QList<quint32>(data, data + count);
    }

    // The managed windows, bottom first.
    std::optional<QList<quint32>> stacking() const
    {
        return values(root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    }

    bool owns(quint32 window, qint64 pid) const
    {
        const std::optional<QList<quint32>> owner = values(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        return owner && !owner->isEmpty() && qint64(owner->first()) == pid;
    }
};

} // namespace

std::optional<int> windowCount(qint64 pid)
{
    const Desktop desktop;
    if (!desktop.connection)
        return std::nullopt;
    const std::optional<QList<quint32>> windows = desktop.stacking();
    if (!windows)
        return std::nullopt;
    int count = 0;
    for (const quint32 window : *windows)
        count += desktop.owns(window, pid) ? 1 : 0;
    return count;
}

namespace {

// True when it asked the window manager to restack something.
bool keepUnderActive(const Desktop& desktop, qint64 pid)
{
    const std::optional<QList<quint32>> active = desktop.values(desktop.root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    const std::optional<QList<quint32>> windows = desktop.stacking();
    if (!active || active->isEmpty() || active->first() == XCB_NONE || !windows)
        return false;
    const quint32 work = active->first();
    if (desktop.owns(work, pid))
        return false;
    const qsizetype at = windows->indexOf(work);
    if (at < 0)
        return false;
    const xcb_atom_t restack = desktop.atom("_NET_RESTACK_WINDOW");
    bool asked = false;
    for (qsizetype i = windows->size() - 1; i > at; --i) {
        const quint32 window = windows->at(i);
        if (!desktop.owns(window, pid))
            continue;
        // Asked of the window manager as a pager would, which it honours without a user's click.
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = restack;
        message.data.data32[0] = 2;
        message.data.data32[1] = work;
        message.data.data32[2] = XCB_STACK_MODE_BELOW;
        xcb_send_event(desktop.connection, 0, desktop.root,
            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char*>(&message));
        asked = true;
    }
    xcb_flush(desktop.connection);
    return asked;
}

} // namespace

struct KeepUnder::Watch {
    Desktop desktop;
    xcb_atom_t stacking = XCB_NONE;
    xcb_atom_t active = XCB_NONE;
    std::unique_ptr<QSocketNotifier> notifier;
    // After a request, a look soon after: a window manager still taking the window in may pass
    // over it without a word.
    QTimer again;
};

KeepUnder::KeepUnder(qint64 pid, QObject* parent)
    : QObject(parent)
    , m_watch(std::make_unique<Watch>())
    , m_pid(pid)
{
    Watch& watch = *m_watch;
    if (!watch.desktop.connection)
        return;
    watch.stacking = watch.desktop.atom("_NET_CLIENT_LIST_STACKING");
    watch.active = watch.desktop.atom("_NET_ACTIVE_WINDOW");
    // The window manager announces every restacking and every change of the active window as a
    // change of these properties of the root window.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(watch.desktop.connection, watch.desktop.root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(watch.desktop.connection);
    watch.notifier
        = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(watch.desktop.connection), QSocketNotifier::Read);
    connect(watch.notifier.get(), &QSocketNotifier::activated, this, &KeepUnder::drain);
    watch.again.setSingleShot(true);
    watch.again.setInterval(25);
    connect(&watch.again, &QTimer::timeout, this, &KeepUnder::now);
    now();
}

KeepUnder::~KeepUnder() = default;

void KeepUnder::now()
{
    if (!m_watch->desktop.connection)
        return;
    // Bounded: a window manager and a browser that keep raising each other's windows cannot hold
    // the driver here.
    for (int round = 0; round < 4; ++round) {
        if (keepUnderActive(m_watch->desktop, m_pid))
            m_watch->again.start();
        // The replies just read may have brought the window manager's announcements along: they
        // wait in the connection's own queue, where the socket no longer tells of them.
        if (!changed())
            return;
    }
}

void KeepUnder::drain()
{
    if (changed())
        now();
}

bool KeepUnder::changed()
{
    Watch& watch = *m_watch;
    bool restacked = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(watch.desktop.connection)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            restacked = restacked || change->atom == watch.stacking || change->atom == watch.active;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(watch.desktop.connection))
        watch.notifier->setEnabled(false);
    return restacked;
}

} // namespace corvane::stacking
