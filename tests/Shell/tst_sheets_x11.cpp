// The sheets on a real X server under a window manager (openbox), as a user's desktop has them:
// the founder's message, the rewrite confirmation and Claude's approval question each open over
// the middle of the main window without a frame of the window manager's, and go with the window
// when the user drags it by its title bar or it is resized. Where a sheet stands is read from the
// X server, not from Qt's idea of it; the drag is made through the XTEST extension, as a hand would.
#include "Model/AppModel.h"
#include "Model/NoticeState.h"
#include "Model/ReviewState.h"
#include "Openbox.h"
#include "ShellRig.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/Shell/DialogPrompter.h"
#include "Views/Shell/MainWindow.h"
#include "XvfbDisplay.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <cstring>
#include <functional>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// Where the X server has the window's top-left corner now, on the screen.
QPoint placeOnServer(QWidget* window)
{
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        connection(), xcb_translate_coordinates(connection(), xcb_window_t(window->winId()), root(), 0, 0), nullptr);
    const QPoint at = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-10'000, -10'000);
    std::free(reply);
    return at;
}

QRect rectOnServer(QWidget* window)
{
    return { placeOnServer(window), window->size() };
}

// The frame the window manager drew around the window: left, right, top, bottom.
QList<quint32> frameExtents(QWidget* window)
{
    const char* name = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), false, uint16_t(std::strlen(name)), name), nullptr);
    QList<quint32> extents;
    if (atom) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(connection(),
            xcb_get_property(connection(), false, xcb_window_t(window->winId()), atom->atom, XCB_ATOM_CARDINAL, 0, 4),
            nullptr);
        if (property && xcb_get_property_value_length(property) == 16) {
            const auto* values = static_cast<const quint32*>(xcb_get_property_value(property));
            extents = { values[0], values[1], values[2], values[3] };
        }
        std::free(property);
        std::free(atom);
    }
    return extents;
}

void pointer(uint8_t type, const QPoint& at = {})
{
    const uint8_t detail = type == XCB_MOTION_NOTIFY ? 0 : 1;
    xcb_test_fake_input(connection(), type, detail, XCB_CURRENT_TIME, root(), qint16(at.x()), qint16(at.y()), 0);
    xcb_flush(connection());
}

// Drags the window by its title bar, in small steps as a hand moves.
void dragByTitleBar(QWidget* window, const QPoint& by)
{
    const QRect frame = window->frameGeometry();
    const QPoint grab(frame.left() + 80, frame.top() + (window->geometry().top() - frame.top()) / 2);
    pointer(XCB_MOTION_NOTIFY, grab);
    QTest::qWait(50);
    pointer(XCB_BUTTON_PRESS);
    QTest::qWait(50);
    constexpr int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        pointer(XCB_MOTION_NOTIFY, grab + by * i / steps);
        QTest::qWait(20);
    }
    pointer(XCB_BUTTON_RELEASE);
}

// Whether the sheet stands over the middle of the window, as the X server has them both.
bool centred(QWidget* sheet, QWidget* window)
{
    return (rectOnServer(sheet).center() - rectOnServer(window).center()).manhattanLength() <= 2;
}

FounderMessage aMessage()
{
    FounderMessage message;
    message.id = QStringLiteral("m1");
    message.from_name = QStringLiteral("Maya");
    message.body = QStringLiteral("Thanks for trying Corvane.");
    return message;
}

// Puts up the sheet the row names, over the shown window.
using Opener = std::function<void(ShellRig&, MainWindow&, DialogPrompter&)>;

} // namespace

class TestSheetsOnX11 : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void aSheetGoesWithItsWindow_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::newRow("founder message") << Opener(
            [](ShellRig& rig, MainWindow&, DialogPrompter&) { rig->notices().setFounderMessage(aMessage()); });
        QTest::newRow("rewrite confirmation") << Opener([](ShellRig& rig, MainWindow& window, DialogPrompter&) {
            rig->review().setEditingLeadID(QStringLiteral("a"));
            ShellRig::settleViews();
            auto* detail = window.findChild<ReviewDetail*>();
            QVERIFY(detail);
            detail->askRewrite();
        });
        QTest::newRow("Claude's approval") << Opener([](ShellRig&, MainWindow&, DialogPrompter& prompter) {
            prompter.ask(PromptQuestion{ QStringLiteral("Claude asks you to approve this reply"),
                QStringLiteral("Reddit · A thread\n\n“A reply”"),
                { QStringLiteral("Approve"), QStringLiteral("Not now") }, PromptQuestion::Style::informational });
        });
    }

    void aSheetGoesWithItsWindow()
    {
        QFETCH(Opener, open);
        ShellRig rig;
        MainWindow& window = rig.makeShell(Screens::built()).window();
        rig.signIn();
        DialogPrompter prompter;
        prompter.setWindow(&window);
        window.setGeometry(120, 120, 960, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Framed by the window manager, with a title bar to drag it by.
        QTRY_VERIFY(window.frameGeometry().top() < window.geometry().top());

        open(rig, window, prompter);
        if (QTest::currentTestFailed())
            return;
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = QApplication::activeModalWidget()) != nullptr);
        QVERIFY(qobject_cast<QDialog*>(sheet));
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QCOMPARE(sheet->parentWidget()->window(), &window);
        // No title bar, no minimise or maximise, no close button of the window manager's.
        QTRY_COMPARE(frameExtents(sheet), QList<quint32>({ 0, 0, 0, 0 }));
        QTRY_VERIFY(centred(sheet, &window));

        const QPoint before = placeOnServer(&window);
        dragByTitleBar(&window, QPoint(180, 90));
        QTRY_COMPARE(placeOnServer(&window), before + QPoint(180, 90));
        QTRY_VERIFY2(centred(sheet, &window),
            qPrintable(QStringLiteral("sheet at %1,%2, window at %3,%4")
                           .arg(placeOnServer(sheet).x())
                           .arg(placeOnServer(sheet).y())
                           .arg(placeOnServer(&window).x())
                           .arg(placeOnServer(&window).y())));

        // Made larger, the window keeps the sheet over its middle.
        window.resize(1100, 760);
        QTRY_COMPARE(window.size(), QSize(1100, 760));
        QTRY_VERIFY(centred(sheet, &window));
        QVERIFY(sheet->isVisible());
        sheet->close();
    }
};

int main(int argc, char** argv)
{
    const XvfbDisplay display;
    if (!display.ready()) {
        std::fputs("Xvfb did not start.\n", stderr);
        return 1;
    }
    Openbox windowManager;
    if (!windowManager.ready()) {
        std::fputs("openbox did not start.\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    TestSheetsOnX11 test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sheets_x11.moc"
