// The posting browser keeps out of the user's way: on a desktop with a window manager, a practice
// post from Corvane's own browser window leaves the keyboard focus with the window the user was
// working in, from the browser's start to the reply going live.
#include "Browser/ProfileBrowserSession.h"
#include "Driver/DriverClient.h"
#include "PracticeServer.h"
#include "SenderRig.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

using namespace corvane;

namespace {

// The windows the window manager keeps on the desktop, bottom first.
QList<quint32> stacking()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const char name[] = "_NET_CLIENT_LIST_STACKING";
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    std::free(atom);
    QList<quint32> windows;
    if (reply) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t)); ++i)
            windows.append(ids[i]);
        std::free(reply);
    }
    return windows;
}

// Follows the stacking on a connection of its own, timing each change by the X server's clock, so
// that a test slowed down by a busy machine reads the stacking late but never times it wrong.
class StackingWatch : public QObject {
public:
    explicit StackingWatch(quint32 work)
        : m_work(work)
        , m_connection(xcb_connect(nullptr, nullptr))
    {
        const char name[] = "_NET_CLIENT_LIST_STACKING";
        xcb_intern_atom_reply_t* atom
            = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        m_atom = atom ? atom->atom : XCB_NONE;
        std::free(atom);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &StackingWatch::drain);
    }
    ~StackingWatch() override
    {
        m_notifier.reset();
        xcb_disconnect(m_connection);
    }

    bool over() const { return m_overSince.has_value(); }
    quint32 longestOver() const { return m_longest; }

private:
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (change->atom == m_atom)
                    note(change->time);
            }
            std::free(event);
        }
    }
    void note(quint32 time)
    {
        const QList<quint32> stack = stacking();
        const bool overNow = !stack.isEmpty() && stack.last() != m_work;
        if (overNow && !m_overSince)
            m_overSince = time;
        if (!overNow && m_overSince) {
            m_longest = std::max(m_longest, time - *m_overSince);
            m_overSince.reset();
        }
    }

    quint32 m_work;
    xcb_connection_t* m_connection;
    xcb_atom_t m_atom = XCB_NONE;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::optional<quint32> m_overSince;
    quint32 m_longest = 0;
};

} // namespace

class TestKeepsFocus : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> m_home;
    test::PracticeServer m_practice;
    QProcess m_windowManager;

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_practice.listen());
        // The browser draws real windows here, and a window manager decides who has the focus.
        qunsetenv("CUA_DRIVER_HEADLESS");
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        QVERIFY2(!openbox.isEmpty(), "openbox is not installed (scripts/install-deps.sh)");
        m_windowManager.start(openbox, { QStringLiteral("--sm-disable") });
        QVERIFY(m_windowManager.waitForStarted());
        QTest::qWait(1000);
    }

    void cleanupTestCase()
    {
        m_windowManager.terminate();
        m_windowManager.waitForFinished(5000);
    }

    void aPracticePostLeavesTheFocusWhereItWas()
    {
        QRasterWindow work;
        work.setTitle(QStringLiteral("the user's work"));
        work.setGeometry(0, 0, 1200, 900);
        work.show();
        work.requestActivate();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), &work, 10000);

        DriverClient driver(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());
        test::SenderRig rig(m_practice, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));
        const Lead lead = rig.approvedLead(QStringLiteral("f1"));
        auto sender = rig.sender([&driver]() -> QCoro::Task<std::unique_ptr<BrowserSession>> {
            auto session = std::make_unique<ProfileBrowserSession>(driver,
                BrowserChoice::corvaneProfile(QStringLiteral("Corvane")), nullptr, std::make_shared<TimerSleeper>(),
                SystemClock());
            co_await session->start();
            co_return session;
        });
        QStringList trace;
        QStringList lost;
        QStringList covered;
        int browserShown = 0;
        // Every restacking the window manager announces, by the X server's clock: how long, at
        // the most, a browser window stood over the work at a stretch. A window the driver lets the
        // window manager raise stays there until its next look, a tenth of a second or more later.
        StackingWatch watch(quint32(work.winId()));
        const RunEnd end = test::await(sender->run({ SendItem{ lead } }, test::unchanged, [&](const SendEvent& event) {
            trace.append(test::traced(event));
            // Let the window manager's word on the focus arrive before it is read.
            QTest::qWait(300);
            if (QGuiApplication::focusWindow() != &work)
                lost.append(trace.last());
            // The browser's windows stay under the user's work, not raised over it.
            const QList<quint32> stack = stacking();
            if (stack.size() > 1)
                ++browserShown;
            if (stack.isEmpty() || stack.last() != quint32(work.winId()))
                covered.append(trace.last());
        }));
        QVERIFY2(end == RunEnd::finished(1, 1), qPrintable(trace.join(QLatin1Char('\n'))));
        QVERIFY2(!watch.over(), "a browser window was left over the work");
        qInfo("a browser window stood over the work for at most %u ms at a stretch", watch.longestOver());
        QVERIFY2(watch.longestOver() < 80,
            qPrintable(QStringLiteral("a browser window stood over the work for %1 ms").arg(watch.longestOver())));
        QCOMPARE(m_practice.postsTo(QStringLiteral("/r/SaaS/comments/f1/need_a_calendar_tool")).size(), 1);
        QTest::qWait(1000);
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("focus lost at: ") + lost.join(QStringLiteral("; "))));
        QCOMPARE(QGuiApplication::focusWindow(), &work);
        QVERIFY2(browserShown > 0, "the browser showed no window of its own");
        QVERIFY2(covered.isEmpty(),
            qPrintable(QStringLiteral("raised over the work at: ") + covered.join(QStringLiteral("; "))));
        driver.stop();
    }
};

CORVANE_TEST_MAIN_ON_XVFB(TestKeepsFocus)
#include "tst_keepsfocus.moc"
