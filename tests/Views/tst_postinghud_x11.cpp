// The posting panel on a real X server, as a user's desktop has it: under a window manager
// (openbox) and, with CORVANE_TEST_WINDOW_MANAGER=none, without one. Showing it leaves the focus
// where it was; a click where it shows lands on the window below; a window brought forward later
// stays under it; without a compositing manager its rounded corners show what lies below; it stays
// in view on every desktop; and through a run of several posts it stays up, never unmapped, with
// its lines whole. The pointer is moved and pressed through the XTEST extension, as a user's hand
// would.
#include "Model/PostingState.h"
#include "Openbox.h"
#include "PostingRig.h"
#include "TestSupport.h"
#include "Views/RunHUD/PostingHUD.h"
#include "XvfbDisplay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <cstring>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootOf(xcb_connection_t* on)
{
    return xcb_setup_roots_iterator(xcb_get_setup(on)).data->root;
}

xcb_atom_t atom(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), false, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// Waits until the X server has done everything asked of it on `on` so far.
void sync(xcb_connection_t* on)
{
    std::free(xcb_get_input_focus_reply(on, xcb_get_input_focus(on), nullptr));
}

// The children of `window`, bottom first, and its parent.
QList<xcb_window_t> children(xcb_window_t window, xcb_window_t* parent = nullptr)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), window), nullptr);
    QList<xcb_window_t> found;
    if (tree) {
        const xcb_window_t* ids = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            found.append(ids[i]);
        if (parent)
            *parent = tree->parent;
        std::free(tree);
    }
    return found;
}

// The window that stands for `window` among the root's children: the window manager's frame
// around it, or the window itself when nothing framed it.
xcb_window_t topLevel(xcb_window_t window)
{
    const xcb_window_t root = rootOf(connection());
    for (;;) {
        xcb_window_t parent = XCB_WINDOW_NONE;
        children(window, &parent);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return window;
        window = parent;
    }
}

bool viewable(xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* attributes
        = xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), window), nullptr);
    const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return shown;
}

// Whether `upper` is stacked over `lower`, both top-level.
bool over(xcb_window_t upper, xcb_window_t lower)
{
    const QList<xcb_window_t> stack = children(rootOf(connection()));
    return stack.indexOf(topLevel(upper)) > stack.indexOf(topLevel(lower));
}

void click(const QPoint& at)
{
    xcb_test_fake_input(
        connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, rootOf(connection()), qint16(at.x()), qint16(at.y()), 0);
    xcb_test_fake_input(connection(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection());
}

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

// The panel as the posting service drives it, watched from a connection of the test's own: the
// X server's word each time it is unmapped, and every showing whose first or last line is cut or
// runs past the bottom of its card.
class WatchedPanel : public PostingPanel {
public:
    WatchedPanel()
        : m_watch(xcb_connect(nullptr, nullptr))
    {
    }
    ~WatchedPanel() override { xcb_disconnect(m_watch); }

    void show(Site site, const QString& title, const SendPhase& phase, const QString& browser) override
    {
        hud.show(site, title, phase, browser);
        HUDView& panel = *hud.panel();
        if (!m_watching) {
            const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(m_watch, xcb_window_t(panel.winId()), XCB_CW_EVENT_MASK, &events);
            sync(m_watch);
            m_watching = true;
        }
        shown.append(panel.lines().first());
        const QStringList lines = panel.lines();
        const QList<QStringList> rows = panel.rows();
        for (const int line : { 0, 2 }) {
            if (rows.at(line).join(QString()) != lines.at(line))
                faults.append(QStringLiteral("cut: ") + rows.at(line).join(u'|'));
        }
        if (!clearBelowText(panel))
            faults.append(QStringLiteral("past the card: ") + lines.join(u'|'));
    }

    void hide() override { hud.hide(); }

    // How many times the panel was unmapped so far.
    int unmaps()
    {
        sync(connection());
        sync(m_watch);
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_watch)) {
            if ((event->response_type & 0x7f) == XCB_UNMAP_NOTIFY)
                ++m_unmaps;
            std::free(event);
        }
        return m_unmaps;
    }

    PostingHUD hud;
    QStringList shown;
    QStringList faults;

private:
    // The strip just above the card's bottom edge holds nothing but the card: text that does not
    // fit the card would show there.
    static bool clearBelowText(HUDView& panel)
    {
        const QImage image = panel.grab().toImage();
        const qreal scale = image.devicePixelRatio();
        const QColor card = image.pixelColor(QPoint(panel.width() / 2, panel.height() - 5) * scale);
        for (int y = panel.height() - 8; y < panel.height() - 2; ++y)
            for (int x = 40; x < panel.width() - 16; ++x)
                if (image.pixelColor(QPoint(x, y) * scale) != card)
                    return false;
        return true;
    }

    xcb_connection_t* m_watch;
    bool m_watching = false;
    int m_unmaps = 0;
};

} // namespace

class TestPostingHUDOnX11 : public QObject {
    Q_OBJECT
    const bool m_windowManager;

public:
    explicit TestPostingHUDOnX11(bool windowManager)
        : m_windowManager(windowManager)
    {
    }

private Q_SLOTS:
    void theFocusStaysAndClicksGoThrough()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        Target other;
        other.setGeometry(area.right() - 500, area.top(), 500, 300);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        PostingHUD hud;
        hud.show(Site::reddit, QStringLiteral("Need a calendar tool"),
            SendPhase::step(3, QStringLiteral("Pasting the reply")), QStringLiteral("Chromium"));
        QVERIFY(QTest::qWaitForWindowExposed(hud.panel()));
        PressCounter panelPresses;
        hud.panel()->installEventFilter(&panelPresses);
        QTest::qWait(200);
        QCOMPARE(QApplication::activeWindow(), &other);
        xcb_get_input_focus_reply_t* focus
            = xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr);
        QVERIFY(focus);
        const xcb_window_t focused = focus->focus;
        std::free(focus);
        QCOMPARE(focused, xcb_window_t(other.winId()));

        const QPoint middle = hud.panel()->geometry().center();
        QVERIFY(other.geometry().contains(middle));
        click(middle);
        QTRY_COMPARE(other.presses, 1);
        QCOMPARE(panelPresses.presses, 0);
        QCOMPARE(QApplication::activeWindow(), &other);

        // A window opened and brought forward after the panel stays under it: a window manager
        // keeps its windows under the ones it does not manage. (Without one, nothing keeps one
        // window above another.)
        if (!m_windowManager)
            return;
        Target later;
        later.setGeometry(other.geometry());
        later.show();
        later.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&later));
        later.raise();
        QTRY_VERIFY(over(xcb_window_t(later.winId()), xcb_window_t(other.winId())));
        QVERIFY(over(xcb_window_t(hud.panel()->winId()), xcb_window_t(later.winId())));
    }

    // With no compositing manager to blend its see-through corners, the panel is cut to its rounded
    // card: the window below shows at the corners, not black.
    void itsCornersShowWhatIsBelow()
    {
        QWidget below;
        below.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        QPalette palette = below.palette();
        palette.setColor(QPalette::Window, QColor(0x3a, 0x7b, 0xd5));
        below.setPalette(palette);
        below.setAutoFillBackground(true);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        PostingHUD hud;
        hud.show(Site::reddit, QStringLiteral("Need a calendar tool"),
            SendPhase::step(3, QStringLiteral("Pasting the reply")), QStringLiteral("Chromium"));
        QVERIFY(QTest::qWaitForWindowExposed(hud.panel()));
        const QRect panel = hud.panel()->geometry();
        QTRY_COMPARE(
            QGuiApplication::primaryScreen()->grabWindow(0, panel.x(), panel.y(), 1, 1).toImage().pixelColor(0, 0),
            QColor(0x3a, 0x7b, 0xd5));
        QTRY_COMPARE(QGuiApplication::primaryScreen()
                         ->grabWindow(0, panel.right(), panel.bottom(), 1, 1)
                         .toImage()
                         .pixelColor(0, 0),
            QColor(0x3a, 0x7b, 0xd5));
    }

    // A desktop switch leaves the panel in view, while the user's window stays behind on its own
    // desktop.
    void itStaysInViewOnEveryDesktop()
    {
        if (!m_windowManager)
            QSKIP("desktops are the window manager's");
        Target other;
        other.setGeometry(100, 100, 300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        PostingHUD hud;
        hud.show(Site::hn, QStringLiteral("Ask HN: tools"), SendPhase::step(2, QStringLiteral("Finding the reply box")),
            QStringLiteral("Brave"));
        QVERIFY(QTest::qWaitForWindowExposed(hud.panel()));

        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = rootOf(connection());
        message.type = atom("_NET_CURRENT_DESKTOP");
        message.data.data32[0] = 1;
        xcb_send_event(connection(), false, rootOf(connection()),
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        xcb_flush(connection());
        QTRY_VERIFY(!viewable(topLevel(xcb_window_t(other.winId()))));
        QVERIFY(viewable(xcb_window_t(hud.panel()->winId())));
    }

    void aRunOfSeveralPostsKeepsItUpAndWhole()
    {
        const auto panel = std::make_shared<WatchedPanel>();
        PostingRig rig;
        rig.parts.panel = panel;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("h"), QStringLiteral("hn") },
            { QStringLiteral("g"), QStringLiteral("hn") } });
        rig.ready();
        rig.claudeAnswer = [](const ClaudePost& post) {
            post.onProgress(QStringLiteral("Looking over the thread for its reply box, then typing the reply in"));
            return ClaudePostResult::posted();
        };
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.state().lastRunEnd(), std::optional(RunEnd::finished(3, 3)));

        QVERIFY2(panel->shown.size() >= 9, qPrintable(panel->shown.join(u'\n')));
        QVERIFY2(panel->faults.isEmpty(), qPrintable(panel->faults.join(u'\n')));
        // Unmapped once, when the run ended.
        QCOMPARE(panel->unmaps(), 1);
        QVERIFY(!viewable(xcb_window_t(panel->hud.panel()->winId())));
    }
};

int main(int argc, char** argv)
{
    const XvfbDisplay display;
    if (!display.ready()) {
        std::fputs("Xvfb did not start.\n", stderr);
        return 1;
    }
    const TestHome home;
    std::optional<Openbox> windowManager;
    if (qEnvironmentVariable("CORVANE_TEST_WINDOW_MANAGER") != u"none") {
        windowManager.emplace();
        if (!windowManager->ready()) {
            std::fputs("openbox did not start.\n", stderr);
            return 1;
        }
    }
    QApplication app(argc, argv);
    TestPostingHUDOnX11 test(windowManager.has_value());
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_postinghud_x11.moc"
