// The posting panel on a real X server: showing it leaves the focus where it was, and a pointer
// click where it shows lands on the window below it. Runs under Xvfb without a window manager,
// with the pointer moved and pressed through the XTEST extension, as a user's hand would.
#include "Posting/PostingHUD.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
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
};

QTEST_MAIN(TestPostingHUDOnX11)
#include "tst_postinghud_x11.moc"
