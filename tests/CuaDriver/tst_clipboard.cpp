// The paste path of the everyday browser on a real X11 desktop: an Xvfb display started here, this
// test as the application (it puts the reply on the clipboard the way the application does), our
// driver as the desktop client it is, and a Chromium that draws on the display and reads the
// desktop's clipboard itself. The hot key sent through the driver must paste what the application
// put there, plain and formatted, and clipboard_write must write that same clipboard.
#include "Browser/RichPaste.h"
#include "McpPeer.h"
#include "PracticeServer.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;

namespace {

// An X server of our own on a display number it picks itself, so parallel runs never collide.
class Xvfb {
public:
    Xvfb()
    {
        int report[2];
        if (::pipe(report) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(report[0]);
            const std::string fd = std::to_string(report[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(report[1]);
        // Xvfb writes the display number once it accepts clients.
        QByteArray number;
        pollfd wait{ report[0], POLLIN, 0 };
        char c = 0;
        while (::poll(&wait, 1, 20000) == 1 && ::read(report[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(report[0]);
        if (!number.isEmpty())
            m_display = ":" + number;
    }
    ~Xvfb()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const QByteArray& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};

} // namespace

class TestClipboard : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> m_home;
    test::PracticeServer m_practice;
    QProcess m_daemon;
    std::unique_ptr<test::McpPeer> m_peer;
    QJsonObject m_window;

    QJsonObject window(const QJsonObject& extra = {})
    {
        QJsonObject args = m_window;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            args.insert(it.key(), it.value());
        return args;
    }
    QString tokenOf(const QString& label)
    {
        const QJsonArray elements
            = m_peer->tool(QStringLiteral("get_window_state"), window()).value(u"elements").toArray();
        for (const auto& entry : elements)
            if (entry.toObject().value(u"label").toString() == label)
                return entry.toObject().value(u"element_token").toString();
        return {};
    }
    QJsonObject page() { return m_peer->tool(QStringLiteral("get_window_state"), window()).value(u"page").toObject(); }
    // Clicks the box and presses the paste key in it, through the driver; `replacing` selects what
    // the box holds first.
    bool pasteInto(const QString& label, bool replacing = false)
    {
        const auto hotkey = [](const char* key) {
            return QJsonObject{ { "hotkey",
                QJsonObject{ { "keys", QJsonArray{ "cmd", key } }, { "delivery_mode", "foreground" } } } };
        };
        QJsonArray steps{ QJsonObject{
            { "click", QJsonObject{ { "element_token", tokenOf(label) }, { "delivery_mode", "foreground" } } } } };
        if (replacing)
            steps.append(hotkey("a"));
        steps.append(hotkey("v"));
        return m_peer->tool(QStringLiteral("run_steps"), window({ { "steps", steps } })).value(u"ok").toBool();
    }
    QString valueOf(const QString& label)
    {
        const QJsonArray elements
            = m_peer->tool(QStringLiteral("get_window_state"), window()).value(u"elements").toArray();
        for (const auto& entry : elements)
            if (entry.toObject().value(u"label").toString() == label)
                return entry.toObject().value(u"value").toString();
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_practice.listen());
        m_practice.setFileFolder(QStringLiteral(FIXTURES_DIR));
        // A browser on the display, and a driver that picks the display's clipboard by itself.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("CUA_DRIVER_HEADLESS"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const QString socket = m_home->file(QStringLiteral("cv-cua.sock"));
        m_daemon.setProcessEnvironment(env);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start(QStringLiteral(CUA_DRIVER_PATH), { "serve", "--embedded", "--socket", socket });
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 15000);
        m_peer = std::make_unique<test::McpPeer>(
            QStringLiteral(CUA_DRIVER_PATH), QStringList{ "mcp", "--embedded", "--socket", socket }, env);
        QVERIFY(m_peer->started());
        QCOMPARE(m_peer->tool(QStringLiteral("start_session"), { { "session", "cv-1-444" } }).value(u"status"),
            QJsonValue("ok"));
        const QJsonObject prepared = m_peer->tool(QStringLiteral("browser_prepare"),
            { { "session", "cv-1-444" }, { "allow_launch", true },
                { "profile", QJsonObject{ { "mode", "isolated_named" }, { "name", "Corvane" } } } },
            90000);
        const qint64 pid = prepared.value(u"prepared_pid").toInteger();
        QVERIFY2(pid > 0, QJsonDocument(prepared).toJson());
        // Drawing on the display: no headless switch on its command line.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        QVERIFY(!cmdline.readAll().contains("--headless"));
        const int windowID = m_peer->tool(QStringLiteral("list_windows"), { { "pid", pid } })
                                 .value(u"windows")
                                 .toArray()
                                 .first()
                                 .toObject()
                                 .value(u"window_id")
                                 .toInt();
        m_window = { { "pid", pid }, { "window_id", windowID } };
        const QString target = m_peer->tool(QStringLiteral("get_browser_state"), window({ { "session", "cv-1-444" } }))
                                   .value(u"target_id")
                                   .toString();
        QCOMPARE(m_peer
                     ->tool(QStringLiteral("browser_navigate"),
                         { { "target_id", target }, { "tab_id", target }, { "session", "cv-1-444" },
                             { "url", m_practice.baseUrl() + QStringLiteral("/__practice/files/tools.html") } })
                     .value(u"status"),
            QJsonValue("ok"));
    }

    // The application's path: the reply goes on the clipboard in both forms, the driver presses
    // the paste key, the browser reads the clipboard the application wrote.
    void theApplicationsReplyIsPastedPlainAndFormatted()
    {
        const QString reply = QStringLiteral("Try Corvane.\n\n- two-way sync\n- free for one calendar");
        const std::optional<QString> before = RichPaste::put(reply, true, QGuiApplication::clipboard());
        Q_UNUSED(before);
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());

        QVERIFY(pasteInto(QStringLiteral("Plain box")));
        QTRY_COMPARE(valueOf(QStringLiteral("Plain box")), reply);
        QVERIFY(pasteInto(QStringLiteral("Rich box")));
        // The formatted form arrived: the list is a list in the editor, not dashes in a line.
        QTRY_VERIFY2(
            page().value(u"title").toString().contains(u"<li>"), qPrintable(page().value(u"title").toString()));
        QVERIFY(page().value(u"title").toString().contains(u"two-way sync"));
    }

    // clipboard_write puts the text on the desktop's clipboard, where every application sees it,
    // not into a buffer of the driver's.
    void clipboardWriteWritesTheDesktopsClipboard()
    {
        QCOMPARE(m_peer->tool(QStringLiteral("clipboard_write"), { { "text", "written by the driver" } })
                     .value(u"status")
                     .toString(),
            QStringLiteral("ok"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("written by the driver"));
        QVERIFY(pasteInto(QStringLiteral("Plain box"), true));
        QTRY_COMPARE(valueOf(QStringLiteral("Plain box")), QStringLiteral("written by the driver"));
        // A paste takes nothing away: the text is still there for the next one.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("written by the driver"));
    }

    void cleanupTestCase()
    {
        m_peer.reset();
        m_daemon.terminate();
        QVERIFY(m_daemon.waitForFinished(15000));
    }
};

int main(int argc, char** argv)
{
    const Xvfb display;
    if (display.display().isEmpty()) {
        std::fputs("Xvfb did not start\n", stderr);
        return 1;
    }
    qputenv("DISPLAY", display.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    TestClipboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clipboard.moc"
