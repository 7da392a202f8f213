// The posting panel on a real X server: showing it leaves the focus where it was, a pointer
// click where it shows lands on the window below it, and it asks to be on every desktop. Runs under Xvfb without a
// window manager, with the pointer moved and pressed through the XTEST extension, as a user's hand would.
#include "Views/RunHUD/PostingHUD.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <cstring>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace corvane;

namespace {

// Someone else's window under the panel, counting the presses it gets.
class Target : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class PressCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

} // namespace

class TestPostingHUDOnX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs an X server (run under xvfb-run with the xcb platform)");
    }

    void theFocusStaysAndClicksGoThrough()
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        QVERIFY(x11);
        xcb_connection_t* connection = x11->connection();

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        Target other;
        other.setGeometry(area.right() - 500, area.top(), 500, 300);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        PostingHUD hud;
        hud.show(Site::reddit, QStringLiteral("Need a calendar tool"), QStringLiteral("Pasting the reply"),
            QStringLiteral("Chromium"));
        QVERIFY(QTest::qWaitForWindowExposed(hud.panel()));
        PressCounter panelPresses;
        hud.panel()->installEventFilter(&panelPresses);
        QTest::qWait(200);
        QCOMPARE(QApplication::activeWindow(), &other);

        xcb_get_input_focus_reply_t* focus
            = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        QVERIFY(focus);
        const xcb_window_t focused = focus->focus;
        free(focus);
        QCOMPARE(focused, xcb_window_t(other.winId()));

        const QPoint middle = hud.panel()->geometry().center();
        QVERIFY(other.geometry().contains(middle));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_test_fake_input(
            connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(middle.x()), qint16(middle.y()), 0);
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection);
        QTRY_COMPARE(other.presses, 1);
        QCOMPARE(panelPresses.presses, 0);
        QCOMPARE(QApplication::activeWindow(), &other);
    }

    // Every virtual desktop: _NET_WM_DESKTOP says all of them and the state is sticky, each time
    // the panel comes back after it was hidden too (a window manager drops the state on hiding).
    void itShowsOnEveryDesktop()
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        QVERIFY(x11);
        xcb_connection_t* connection = x11->connection();
        const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
        const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
        const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
        const xcb_atom_t above = atom(connection, "_NET_WM_STATE_ABOVE");

        PostingHUD hud;
        for (int showing = 0; showing < 2; ++showing) {
            hud.show(Site::reddit, QStringLiteral("Need a calendar tool"), QStringLiteral("Pasting the reply"),
                QStringLiteral("Chromium"));
            QVERIFY(QTest::qWaitForWindowExposed(hud.panel()));
            const auto window = xcb_window_t(hud.panel()->winId());
            QCOMPARE(property(connection, window, desktop, XCB_ATOM_CARDINAL), QList<quint32>{ 0xFFFFFFFF });
            const QList<quint32> states = property(connection, window, state, XCB_ATOM_ATOM);
            QVERIFY(states.contains(sticky));
            // Qt's own state for a window that stays on top is kept beside it.
            QVERIFY(states.contains(above));
            QCOMPARE(states.count(sticky), 1);
            hud.hide();
            // What a window manager does to a window taken off the screen.
            xcb_delete_property(connection, window, state);
            xcb_flush(connection);
        }
    }

private:
    static xcb_atom_t atom(xcb_connection_t* connection, const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, false, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return found;
    }

    static QList<quint32> property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, false, window, name, type, 0, 64), nullptr);
        QList<quint32> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                values.append(data[i]);
        }
        free(reply);
        return values;
    }
};

QTEST_MAIN(TestPostingHUDOnX11)
#include "tst_postinghud_x11.moc"
