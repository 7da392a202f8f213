// The driver against a real headless Chromium: the daemon and its relays, page snapshots against
// golden files, clicks, typing and keys landing, the practice pages and what the page guard reads.
#include "Browser/PageGuard.h"
#include "Browser/Recipes.h"
#include "McpPeer.h"
#include "PracticeServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointF>
#include <QTest>
#include <csignal>
#include <sys/stat.h>

using namespace corvane;

namespace {

// The framework's reading of a semantic snapshot, kept to what the checks here need.
PageSnapshot toSnapshot(const QJsonObject& state)
{
    PageSnapshot snapshot;
    for (const auto& entry : state.value(u"refs").toArray()) {
        const QJsonObject e = entry.toObject();
        PageRef ref;
        ref.ref = e.value(u"ref").toString();
        ref.role = e.value(u"role").toString();
        // Name and value are set only when the driver sent the key, which keeps an absent one
        // apart from an empty string.
        if (e.contains(u"name"))
            ref.name = e.value(u"name").toString();
        if (e.contains(u"value"))
            ref.value = e.value(u"value").toString();
        for (const auto& action : e.value(u"actions").toArray())
            ref.actions.append(action.toString());
        const QJsonObject states = e.value(u"states").toObject();
        ref.disabled = states.value(u"disabled").toBool();
        // The editable state is a string and not a flag; a missing or different one leaves
        // richText false.
        ref.richText = states.value(u"editable").toString() == u"richtext";
        snapshot.refs.append(ref);
    }
    // The text joins the outline with the name of each content ref on a line of its own, so a
    // contains() check on it finds words from either source.
    snapshot.text = state.value(u"outline").toString();
    for (const auto& content : state.value(u"content_refs").toArray())
        snapshot.text += QLatin1Char('\n') + content.toObject().value(u"name").toString();
    snapshot.url = state.value(u"page").toObject().value(u"url").toString();
    snapshot.title = state.value(u"page").toObject().value(u"title").toString();
    return snapshot;
}

// The first ref with this exact name, or an empty object. Reading a key of the empty object gives
// an empty string, which is why callers check the ref or the result with isEmpty().
QJsonObject refNamed(const QJsonObject& state, const QString& name)
{
    for (const auto& entry : state.value(u"refs").toArray())
        if (entry.toObject().value(u"name").toString() == name)
            return entry.toObject();
    return {};
}

// Looks for a label in the element tree of get_window_state. An entry with the right label but no
// element_token is passed over, as the click and scroll calls here address elements by that token.
// Empty when nothing fits.
QJsonObject elementLabelled(const QJsonArray& elements, const QString& label)
{
    for (const auto& entry : elements)
        if (entry.toObject().value(u"label").toString() == label && entry.toObject().contains(u"element_token"))
            return entry.toObject();
    return {};
}

// The middle of a labelled element in screenshot pixels from the window's corner, as a host
// clicking by position works it out from get_window_state.
QPointF positionOf(const QJsonObject& windowState, const QString& label)
{
    // Frames and window bounds share one coordinate system, and the screenshot may be larger than
    // the window by a fixed factor. With bounds x 100 and w 800, a screenshot 1600 wide and a
    // frame x 300 and w 50, the scale is 2 and the result is (300 + 25 - 100) * 2 = 450. The
    // height uses the scale taken from the width.
    const QJsonObject bounds = windowState.value(u"window_bounds").toObject();
    const double scale = windowState.value(u"screenshot_width").toDouble() / bounds.value(u"w").toDouble();
    const QJsonObject frame
        = elementLabelled(windowState.value(u"elements").toArray(), label).value(u"frame").toObject();
    return QPointF(
        (frame.value(u"x").toDouble() + frame.value(u"w").toDouble() / 2 - bounds.value(u"x").toDouble()) * scale,
        (frame.value(u"y").toDouble() + frame.value(u"h").toDouble() / 2 - bounds.value(u"y").toDouble()) * scale);
}

// Compares with the golden file, or writes it when CUA_UPDATE_GOLDEN=1.
bool matchesGolden(const QJsonValue& value, const QString& name, QString* diff)
{
    // QJsonObject keeps its keys sorted, so equal values give equal text whatever order the driver
    // sent the keys in. The comparison below is byte for byte, indentation included.
    const QByteArray text
        = (value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject())).toJson();
    QFile file(QStringLiteral(GOLDEN_DIR) + QLatin1Char('/') + name);
    if (qEnvironmentVariable("CUA_UPDATE_GOLDEN") == u"1") {
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return true;
    }
    // A missing golden file is a failure with its own message, so that a new snapshot can't pass
    // before its file has been written.
    if (!file.open(QIODevice::ReadOnly)) {
        *diff = QStringLiteral("no golden file ") + name;
        return false;
    }
    const QByteArray golden = file.readAll();
    if (golden == text)
        return true;
    *diff = QStringLiteral("%1 differs; got:\n%2").arg(name, QString::fromUtf8(text));
    return false;
}

} // namespace

// Runs one daemon, one relay and one browser for the whole class. Qt Test calls the slots in the
// order they are declared, with initTestCase() first and cleanupTestCase() last, and runs no test
// function if initTestCase() fails. The tests share the tab and the practice server, so those that
// need a page open it themselves, and a changed server mode has to be put back. The helpers add
// the ids gathered at the start to each tool's arguments.
class TestBrowser : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> m_home;
    test::PracticeServer m_practice;
    QProcess m_daemon;
    QString m_socket;
    QProcessEnvironment m_env;
    std::unique_ptr<test::McpPeer> m_peer;
    // The browser's process id as browser_prepare reported it, not the daemon's. Window calls need
    // it, and later tests compare against it.
    qint64 m_pid = 0;
    int m_window = 0;
    // Holds just the session at first; initTestCase() adds target_id and tab_id once the tab is
    // bound, and from then on page() names a definite tab.
    QJsonObject m_ids;

    // Arguments for the browser tools, which address a tab. Keys in extra win over the stored ids,
    // since insert() replaces an existing key.
    QJsonObject page(const QJsonObject& extra = {})
    {
        QJsonObject args = m_ids;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            args.insert(it.key(), it.value());
        return args;
    }
    // Arguments for the tools that address a desktop window: process, window and session, without
    // the tab's ids. As in page(), extra wins.
    QJsonObject window(const QJsonObject& extra = {})
    {
        QJsonObject args{ { "pid", m_pid }, { "window_id", m_window }, { "session", m_ids.value(u"session") } };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            args.insert(it.key(), it.value());
        return args;
    }
    // Loads a path of the practice server in the shared tab. Callers take a snapshot right after
    // it without waiting, so they count on the tool answering once the new page can be read.
    QJsonObject open(const QString& path)
    {
        const QJsonObject result
            = m_peer->tool(QStringLiteral("browser_navigate"), page({ { "url", m_practice.baseUrl() + path } }));
        return result;
    }
    QJsonObject snapshot()
    {
        return m_peer->tool(QStringLiteral("get_browser_state"), page({ { "snapshot_format", "semantic_v2" } }));
    }
    // Reads the title from a fresh snapshot and runs no script in the page. Because each call asks
    // the driver again, it can be polled with QTRY_COMPARE, and tools.html reports through its
    // title which events reached it.
    QString evaluateTitle() { return snapshot().value(u"page").toObject().value(u"title").toString(); }

private Q_SLOTS:
    // Builds the chain from the bottom up: server, daemon, relay, session, browser, window, tab.
    // Each step uses what the one before it returned, so the order is fixed.
    void initTestCase()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_practice.listen());
        m_practice.setFileFolder(QStringLiteral(FIXTURES_DIR));
        // Copied once, after the test home exists. The daemon and the later driver processes all
        // start from this copy, so they agree on where data such as the browser profile lives.
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("CUA_DRIVER_HEADLESS"), QStringLiteral("1"));
        const QString socketDir = m_home->file(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(socketDir));
        // Leaves the folder to its owner alone (0700), whatever the umask gave it when mkpath()
        // made it.
        QFile::setPermissions(socketDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_socket = socketDir + QStringLiteral("/cv-cua-1.sock");
        m_daemon.setProcessEnvironment(m_env);
        m_daemon.start(QStringLiteral(CUA_DRIVER_PATH), { "serve", "--embedded", "--socket", m_socket });
        QVERIFY(m_daemon.waitForStarted());
        // waitForStarted() tells only that the process was launched. The socket file appears
        // later, and the relay below is given its path, so it must exist first.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_socket), 15000);

        m_peer = std::make_unique<test::McpPeer>(
            QStringLiteral(CUA_DRIVER_PATH), QStringList{ "mcp", "--embedded", "--socket", m_socket }, m_env);
        QVERIFY(m_peer->started());
        // MCP opens with initialize, so this precedes the tool calls. An error answer, a timeout
        // and an ended process all lack the result key and fail here.
        QVERIFY(m_peer->request(QStringLiteral("initialize"), {}).contains(u"result"));
        m_ids = { { "session", "cv-1-123" } };
        QCOMPARE(
            m_peer->tool(QStringLiteral("start_session"), { { "session", "cv-1-123" } }).value(u"status").toString(),
            QStringLiteral("ok"));
        // This may launch the browser, hence 90 seconds in place of the default 60. The profile
        // name comes back in profileHeldElsewhereIsRefused(), which asks for the same one.
        const QJsonObject prepared = m_peer->tool(QStringLiteral("browser_prepare"),
            { { "session", "cv-1-123" }, { "allow_launch", true },
                { "profile", QJsonObject{ { "mode", "isolated_named" }, { "name", "Corvane" } } } },
            90000);
        // A failed call has no prepared_pid and reads as 0. The check then prints the driver's
        // whole answer, which holds the reason.
        m_pid = prepared.value(u"prepared_pid").toInteger();
        QVERIFY2(m_pid > 0, QJsonDocument(prepared).toJson());
        const QJsonArray windows
            = m_peer->tool(QStringLiteral("list_windows"), { { "pid", m_pid } }).value(u"windows").toArray();
        QCOMPARE(windows.size(), 1);
        // The default of -1 makes a missing layer fail; a plain toInt() would read it as the
        // expected 0.
        QCOMPARE(windows.first().toObject().value(u"layer").toInt(-1), 0);
        m_window = windows.first().toObject().value(u"window_id").toInt();
        // Addressed by process and window, as no tab is known yet. The answer supplies the target
        // and the list of tabs, and the first tab must be the active one because the window tests
        // act on what is in front.
        const QJsonObject bound = m_peer->tool(QStringLiteral("get_browser_state"),
            { { "pid", m_pid }, { "window_id", m_window }, { "session", "cv-1-123" } });
        QCOMPARE(bound.value(u"mutation_allowed").toBool(), true);
        QCOMPARE(bound.value(u"tabs").toArray().first().toObject().value(u"active").toBool(), true);
        m_ids.insert("target_id", bound.value(u"target_id"));
        m_ids.insert("tab_id", bound.value(u"tabs").toArray().first().toObject().value(u"tab_id"));
    }

    // Checks the modes on disk and not what the driver says of them. The mask 0777 drops the file
    // type: a socket's st_mode of 0140600 becomes 0600, read and write for the owner and nothing
    // for group or others.
    void socketAndProfileArePrivate()
    {
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(m_socket).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        const QString profile = m_home->file(QStringLiteral("data/Corvane/CuaDriver/BrowserProfiles/Corvane"));
        QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        // Built from this process's own XDG_DATA_HOME, which the daemon inherited through m_env.
        // If the two differed, stat() would look in the wrong place.
        const QString dir = dataHome + QStringLiteral("/Corvane/CuaDriver/BrowserProfiles/Corvane");
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        Q_UNUSED(profile);
    }

    // Compares the whole of both readings of one page, the semantic snapshot and the window's
    // element tree, after taking out what changes from run to run. A change to fixture.html or to
    // the driver's output format needs new golden files.
    void snapshotsMatchGoldenFiles()
    {
        QCOMPARE(
            open(QStringLiteral("/__practice/files/fixture.html")).value(u"status").toString(), QStringLiteral("ok"));
        // The two ids belong to this run, so take() removes them, yet each must have been there
        // and not empty.
        QJsonObject state = snapshot();
        for (const char* key : { "target_id", "tab_id" })
            QVERIFY2(!state.take(QString::fromLatin1(key)).toString().isEmpty(), key);
        QJsonObject pageInfo = state.value(u"page").toObject();
        QVERIFY(pageInfo.value(u"url").toString().startsWith(m_practice.baseUrl()));
        // Cuts the server's base URL off, leaving /__practice/files/fixture.html. toObject()
        // returned a copy, so the changed page has to be put back into state.
        pageInfo.insert("url", pageInfo.value(u"url").toString().mid(m_practice.baseUrl().size()));
        state.insert("page", pageInfo);
        QString diff;
        QVERIFY2(matchesGolden(state, QStringLiteral("fixture.semantic.json"), &diff), qPrintable(diff));

        // No screenshot is asked for, yet its width must still be reported, as checked at the end:
        // positions are scaled by it.
        const QJsonObject windowState = m_peer->tool(QStringLiteral("get_window_state"),
            window({ { "tree_format", "elements" }, { "max_elements", 3000 }, { "include_screenshot", false } }));
        QJsonArray elements;
        for (const auto& entry : windowState.value(u"elements").toArray()) {
            QJsonObject element = entry.toObject();
            // Frames depend on fonts; that a laid-out element has one is what is compared.
            element.insert("frame", element.contains(u"frame"));
            elements.append(element);
        }
        QVERIFY2(matchesGolden(elements, QStringLiteral("fixture.elements.json"), &diff), qPrintable(diff));
        const QJsonObject bounds = windowState.value(u"window_bounds").toObject();
        QVERIFY(bounds.value(u"w").toDouble() > 0 && bounds.value(u"h").toDouble() > 300);
        QVERIFY(windowState.value(u"screenshot_width").toDouble() > 0);
    }

    // Goes from single typing calls to run_steps, then to a click by position and to the address
    // bar. Each part reads the result back from the page or the tool's value, since an ok from the
    // tool alone doesn't show that the input landed.
    void clicksTypingAndKeysLand()
    {
        open(QStringLiteral("/__practice/files/fixture.html"));
        const QJsonObject state = snapshot();
        // The ref from the semantic snapshot serves both browser_type and, further down, the
        // element_token of a click, so the two kinds of call must accept the same token. It stays
        // in use until the page is left.
        const QString box = refNamed(state, QStringLiteral("Add a comment")).value(u"ref").toString();
        QVERIFY(!box.isEmpty());
        // Replacing typing, multi-line.
        QJsonObject typed = m_peer->tool(
            QStringLiteral("browser_type"), page({ { "ref", box }, { "text", "first\nsecond" }, { "replace", true } }));
        QCOMPARE(typed.value(u"value").toString(), QStringLiteral("first\nsecond"));
        // A second round shows that replace removes what was there: typing that only appended
        // would leave both texts in the box.
        typed = m_peer->tool(
            QStringLiteral("browser_type"), page({ { "ref", box }, { "text", "again" }, { "replace", true } }));
        QCOMPARE(typed.value(u"value").toString(), QStringLiteral("again"));
        // The rich editor takes lines as paragraphs.
        const QString rich = refNamed(state, QStringLiteral("Rich reply")).value(u"ref").toString();
        typed = m_peer->tool(
            QStringLiteral("browser_type"), page({ { "ref", rich }, { "text", "one\ntwo" }, { "replace", true } }));
        // Blank lines between paragraphs are ignored, because how the editor spaces them isn't the
        // point; the two lines and their order are.
        QCOMPARE(typed.value(u"value").toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            QStringList({ "one", "two" }));

        // Steps: token click, select all, paste what clipboard_write left, then a key.
        QCOMPARE(
            m_peer->tool(QStringLiteral("clipboard_write"), { { "text", "pasted text" } }).value(u"status").toString(),
            QStringLiteral("ok"));
        // The box still holds "again". The click focuses it, cmd+a selects that text, cmd+v puts
        // "pasted text" in its place, space adds a blank and the last step adds "ok", which makes
        // "pasted text ok". Without the selection, "again" would remain in the value. The last two
        // steps name no element and go to whatever has the focus.
        QJsonObject steps = m_peer->tool(QStringLiteral("run_steps"),
            window({ { "steps",
                QJsonArray{ QJsonObject{ { "click",
                                QJsonObject{ { "element_token", box }, { "delivery_mode", "foreground" } } } },
                    QJsonObject{ { "hotkey",
                        QJsonObject{ { "keys", QJsonArray{ "cmd", "a" } }, { "delivery_mode", "foreground" } } } },
                    QJsonObject{ { "hotkey",
                        QJsonObject{ { "keys", QJsonArray{ "cmd", "v" } }, { "delivery_mode", "foreground" } } } },
                    QJsonObject{ { "press_key", QJsonObject{ { "key", "space" } } } },
                    QJsonObject{ { "type_text", QJsonObject{ { "text", "ok" } } } } } } }));
        QCOMPARE(steps.value(u"ok").toBool(), true);
        QCOMPARE(refNamed(snapshot(), QStringLiteral("Add a comment")).value(u"value").toString(),
            QStringLiteral("pasted text ok"));

        // A click by position, in screenshot pixels relative to the window, lands where the
        // element tree said the element is.
        const QJsonObject windowState
            = m_peer->tool(QStringLiteral("get_window_state"), window({ { "tree_format", "elements" } }));
        const QJsonObject bounds = windowState.value(u"window_bounds").toObject();
        // Same sum as in positionOf(): the middle of the frame, less the window's corner, times
        // the screenshot's scale.
        const double scale = windowState.value(u"screenshot_width").toDouble() / bounds.value(u"w").toDouble();
        const QJsonObject frame = elementLabelled(windowState.value(u"elements").toArray(), QStringLiteral("Count"))
                                      .value(u"frame")
                                      .toObject();
        // Without this check a missing button would read as zeros and the click would go to a
        // meaningless point.
        QVERIFY(!frame.isEmpty());
        const double x
            = (frame.value(u"x").toDouble() + frame.value(u"w").toDouble() / 2 - bounds.value(u"x").toDouble()) * scale;
        const double y
            = (frame.value(u"y").toDouble() + frame.value(u"h").toDouble() / 2 - bounds.value(u"y").toDouble()) * scale;
        steps = m_peer->tool(QStringLiteral("run_steps"),
            window({ { "steps", QJsonArray{ QJsonObject{ { "click", QJsonObject{ { "x", x }, { "y", y } } } } } } }));
        QCOMPARE(steps.value(u"ok").toBool(), true);
        // The button formerly named Count must now carry the name Clicked 1, so the page itself
        // confirms the click.
        QVERIFY(!refNamed(snapshot(), QStringLiteral("Clicked 1")).isEmpty());

        // The address bar: cmd+l, the address, Return.
        steps = m_peer->tool(QStringLiteral("run_steps"),
            window({ { "steps",
                QJsonArray{ QJsonObject{ { "hotkey", QJsonObject{ { "keys", QJsonArray{ "cmd", "l" } } } } },
                    QJsonObject{
                        { "type_text", QJsonObject{ { "text", m_practice.baseUrl() + "/x/someone/status/7" } } } },
                    QJsonObject{ { "press_key", QJsonObject{ { "key", "return" } } } } } } }));
        QCOMPARE(steps.value(u"ok").toBool(), true);
        // Read once without a retry, so run_steps has to answer after the address has taken
        // effect.
        QCOMPARE(snapshot().value(u"page").toObject().value(u"url").toString(),
            m_practice.baseUrl() + "/x/someone/status/7");
    }

    // The tools the posting prompts name beside run_steps: click, double_click and scroll, by
    // element or by position, and a paste that keeps the clipboard's formatting.
    void clickDoubleClickScrollAndPasteTools()
    {
        // The order matters here: the title is overwritten by each event, and the position for the
        // double click is worked out before anything scrolls.
        open(QStringLiteral("/__practice/files/tools.html"));
        QJsonObject state = m_peer->tool(QStringLiteral("get_window_state"), window({ { "tree_format", "elements" } }));
        const QJsonArray elements = state.value(u"elements").toArray();
        // Searches the list taken at the start, even after state is assigned anew below. Nothing
        // navigates in this test, so those tokens have to stay good through the clicks and the
        // scrolling.
        const auto token = [&](const char* label) {
            return elementLabelled(elements, QString::fromLatin1(label)).value(u"element_token").toString();
        };
        // All four labels are checked up front, so a missing element is reported by name and not
        // as a puzzling failure later.
        for (const char* label : { "Open on double click", "Far down", "Rich box", "Plain box" })
            QVERIFY2(!token(label).isEmpty(), label);

        // One click is not a double click; two by position are.
        QCOMPARE(m_peer->tool(QStringLiteral("click"), window({ { "element_token", token("Open on double click") } }))
                     .value(u"ok")
                     .toBool(),
            true);
        // The title must be untouched after a single click. Otherwise the check after the double
        // click would prove nothing.
        QCOMPARE(evaluateTitle(), QStringLiteral("Tools"));
        const QPointF twice = positionOf(state, QStringLiteral("Open on double click"));
        QCOMPARE(m_peer->tool(QStringLiteral("double_click"), window({ { "x", twice.x() }, { "y", twice.y() } }))
                     .value(u"ok")
                     .toBool(),
            true);
        // Retried, because the page may handle the event after the tool has answered.
        QTRY_COMPARE(evaluateTitle(), QStringLiteral("double clicked"));

        // Compared as a JSON value, so a missing ok, or one that isn't a boolean, fails too.
        QCOMPARE(
            m_peer->tool(QStringLiteral("scroll"), window({ { "direction", "down" }, { "amount", 3 } })).value(u"ok"),
            QJsonValue(true));
        QTRY_COMPARE(evaluateTitle(), QStringLiteral("scrolled"));
        // By element: the far button comes into the window.
        QCOMPARE(
            m_peer->tool(QStringLiteral("scroll"), window({ { "element_token", token("Far down") } })).value(u"ok"),
            QJsonValue(true));
        // Scrolling moved the button, so its frame is read again; the earlier one tells where it
        // was before.
        state = m_peer->tool(QStringLiteral("get_window_state"), window({ { "tree_format", "elements" } }));
        const QJsonObject bounds = state.value(u"window_bounds").toObject();
        const QJsonObject far = elementLabelled(state.value(u"elements").toArray(), QStringLiteral("Far down"))
                                    .value(u"frame")
                                    .toObject();
        // The whole height must be inside the window, not just an edge. In a window from 0 to
        // 1000, a button at 940 with height 40 ends at 980 and passes, while one at 980 ends at
        // 1020 and fails.
        QVERIFY(far.value(u"y").toDouble() >= bounds.value(u"y").toDouble());
        QVERIFY(far.value(u"y").toDouble() + far.value(u"h").toDouble()
            <= bounds.value(u"y").toDouble() + bounds.value(u"h").toDouble());

        // clipboard_write with a formatted form: the editor gets the formatting, the plain box the text.
        QCOMPARE(
            m_peer->tool(QStringLiteral("clipboard_write"), { { "text", "bold text" }, { "html", "<b>bold</b> text" } })
                .value(u"status")
                .toString(),
            QStringLiteral("ok"));
        // The clipboard is written once and pasted twice, so the same content has to serve both
        // boxes. The click in each round moves the focus before the paste.
        for (const char* box : { "Rich box", "Plain box" }) {
            const QJsonObject pasted = m_peer->tool(QStringLiteral("run_steps"),
                window({ { "steps",
                    QJsonArray{ QJsonObject{ { "click", QJsonObject{ { "element_token", token(box) } } } },
                        QJsonObject{ { "hotkey", QJsonObject{ { "keys", QJsonArray{ "cmd", "v" } } } } } } } }));
            QVERIFY2(pasted.value(u"ok").toBool(), box);
        }
        // The markup is looked for in the title, which shows that the bold tag survived the paste.
        // The plain box is then read from the element tree and must hold the words alone.
        QTRY_VERIFY(evaluateTitle().contains(u"<b>bold</b>"));
        QCOMPARE(
            elementLabelled(m_peer->tool(QStringLiteral("get_window_state"), window()).value(u"elements").toArray(),
                QStringLiteral("Plain box"))
                .value(u"value")
                .toString(),
            QStringLiteral("bold text"));
    }

    // Two refusals: a button that something else covers, and a token from a page that has since
    // been loaded again.
    void coveredAndStaleElementsAreRefused()
    {
        open(QStringLiteral("/__practice/files/fixture.html"));
        const QJsonObject state = snapshot();
        // Uses call() and not tool(), since isError stands beside the structured content and
        // tool() would drop it.
        const QJsonObject covered = m_peer->call(
            QStringLiteral("browser_click"), page({ { "ref", refNamed(state, "Hidden action").value(u"ref") } }));
        QVERIFY(covered.value(u"isError").toBool());
        QVERIFY(covered.value(u"structuredContent")
                    .toObject()
                    .value(u"error")
                    .toObject()
                    .value(u"hint")
                    .toString()
                    .toLower()
                    .contains(u"sheet blocks"));
        // The page keeps its own title, a sign that the refused click did nothing to it.
        QCOMPARE(evaluateTitle(), QStringLiteral("Fixture thread"));
        // After a navigation the old tokens are stale.
        const QString box = refNamed(state, "Add a comment").value(u"ref").toString();
        // The same address is loaded again, and the same box is there. The old token must still be
        // refused, as it belongs to the page that was replaced.
        open(QStringLiteral("/__practice/files/fixture.html"));
        const QJsonObject stale = m_peer->call(QStringLiteral("run_steps"),
            window({ { "steps", QJsonArray{ QJsonObject{ { "click", QJsonObject{ { "element_token", box } } } } } } }));
        QVERIFY(stale.value(u"isError").toBool());
        QVERIFY(stale.value(u"content").toArray().first().toObject().value(u"text").toString().contains(u"stale"));
    }

    // Walks through a whole reply as the application's own recipe and guard see it: find the box,
    // type, find the button, click, and check both the server and the page.
    void practiceThreadTakesOneReply()
    {
        const QString path = QStringLiteral("/r/SaaS/comments/abc123/need_a_tool");
        open(path);
        PageSnapshot before = toSnapshot(snapshot());
        // The guard must have no objection before anything is typed, or the rest would run on a
        // page the application would stop at.
        QCOMPARE(PageGuard::check(before, std::nullopt), std::nullopt);
        // The namespace is needed: inside its own initializer, the plain name would already mean
        // the variable being declared.
        const auto recipe = corvane::recipe(Site::reddit);
        const auto box = recipe->composer(before);
        QVERIFY(box);
        const QString reply = QStringLiteral("Have a look at Corvane.\n\nIt does exactly this.");
        m_peer->tool(QStringLiteral("browser_type"),
            page({ { "ref", QJsonValue(box->ref) }, { "text", reply }, { "replace", true } }));
        // A new snapshot, because the button's state is judged with the reply in the box.
        const PageSnapshot typed = toSnapshot(snapshot());
        const auto submit = recipe->submit(typed, box);
        QVERIFY(submit && !submit->disabled);
        QCOMPARE(m_peer->tool(QStringLiteral("browser_click"), page({ { "ref", QJsonValue(submit->ref) } }))
                     .value(u"status")
                     .toString(),
            QStringLiteral("ok"));
        // The server answers from this process's event loop, which the retry keeps running. No
        // other test here posts to this path, so the count starts at zero.
        QTRY_COMPARE(m_practice.postsTo(path).size(), 1);
        QCOMPARE(m_practice.postsTo(path).first().text, reply);
        QTRY_VERIFY(toSnapshot(snapshot()).text.contains(u"It does exactly this."));
        const PageSnapshot after = toSnapshot(snapshot());
        QVERIFY(after.text.contains(u"test_user"));
        // An absent value and an empty one both count as an emptied box.
        QCOMPARE(recipe->composer(after)->value.value_or(QString()), QString());
        // This time the guard is given the reply, since the page now shows that text as a comment.
        QCOMPARE(PageGuard::check(after, reply), std::nullopt);
        // Counted again at the end, so a second post that arrived while the page was being read
        // would be caught.
        QCOMPARE(m_practice.postsTo(path).size(), 1);
    }

    void guardReadsPracticePages_data()
    {
        using Mode = test::PracticeServer::Mode;
        // The enums travel as plain numbers, which leaves -1 free to mean that the guard found
        // nothing.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind"); // -1: nothing
        // The sign-in paths come back below with the server signed out. Path and site stay the
        // same, so the mode alone accounts for the different verdict.
        QTest::newRow("reddit sign-in check") << int(Mode::normal) << "/r/SaaS/comments/check/signin" << -1;
        QTest::newRow("x sign-in check") << int(Mode::normal) << "/x/check/status/1" << -1;
        QTest::newRow("reddit signed out")
            << int(Mode::signedOut) << "/r/SaaS/comments/check/signin" << int(NeedsYou::Kind::login);
        QTest::newRow("x signed out") << int(Mode::signedOut) << "/x/check/status/1" << int(NeedsYou::Kind::login);
        QTest::newRow("human check") << int(Mode::captcha) << "/r/SaaS/comments/abc/thread"
                                     << int(NeedsYou::Kind::captcha);
    }

    void guardReadsPracticePages()
    {
        QFETCH(int, mode);
        QFETCH(QString, path);
        QFETCH(int, kind);
        m_practice.setMode(test::PracticeServer::Mode(mode));
        open(path);
        const auto verdict = PageGuard::check(toSnapshot(snapshot()), std::nullopt);
        // Put back before the comparison: a failing QCOMPARE returns from the function at once,
        // and the tests after it would then get the signed-out or captcha pages.
        m_practice.setMode(test::PracticeServer::Mode::normal);
        QCOMPARE(verdict ? int(*verdict) : -1, kind);
    }

    // Covers both ways to get a picture, written to a file by the driver and returned inside the
    // answer.
    void screenshotsArePng()
    {
        open(QStringLiteral("/x/someone/status/1"));
        const QString file = m_home->file(QStringLiteral("proof.png"));
        const QJsonObject state = m_peer->tool(QStringLiteral("get_window_state"),
            window({ { "include_accessibility_tree", false }, { "screenshot_out_file", file } }));
        QCOMPARE(state.value(u"screenshot_file").toString(), file);
        QImage saved(file);
        QVERIFY(!saved.isNull());
        // The reported width is what click positions are scaled by, so it has to match the real
        // image.
        QCOMPARE(saved.width(), state.value(u"screenshot_width").toInt());
        const QJsonObject withImage = m_peer->call(QStringLiteral("get_browser_state"),
            page({ { "snapshot_format", "semantic_v2" }, { "include_screenshot", true } }));
        // The picture is the last entry of the MCP content list, after the other content, and so
        // can't be reached through tool().
        const QJsonObject image = withImage.value(u"content").toArray().last().toObject();
        QCOMPARE(image.value(u"type").toString(), QStringLiteral("image"));
        // A PNG file begins with the byte 0x89 and the letters PNG. The hex escape ends before the
        // P, which is no hex digit.
        QVERIFY(QByteArray::fromBase64(image.value(u"data").toString().toLatin1()).startsWith("\x89PNG"));
        const QJsonObject refused
            = m_peer->call(QStringLiteral("get_window_state"), window({ { "screenshot_out_file", "relative.png" } }));
        QVERIFY(refused.value(u"isError").toBool());
    }

    // A second relay on the same socket must reach the same browser and not start one of its own.
    // Its destructor closes it at the end of the test, and the daemon has to go on serving the
    // first relay.
    void secondHostSharesTheDaemon()
    {
        test::McpPeer second(QStringLiteral(CUA_DRIVER_PATH), { "mcp", "--embedded", "--socket", m_socket }, m_env);
        QVERIFY(second.started());
        // No process is named, so this asks for all the windows the daemon lists; a second browser
        // would make the count 2.
        const QJsonArray windows = second.tool(QStringLiteral("list_windows"), {}).value(u"windows").toArray();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows.first().toObject().value(u"pid").toInteger(), m_pid);
        // The first host's session is known here too.
        QCOMPARE(second.tool(QStringLiteral("get_browser_state"), page({ { "snapshot_format", "semantic_v2" } }))
                     .value(u"status")
                     .toString(),
            QStringLiteral("ok"));
    }

    // This driver gets no socket and so isn't pointed at the daemon. It asks for the profile the
    // running browser already uses, and must refuse and name that browser's process id, so the
    // user can tell who holds it.
    void profileHeldElsewhereIsRefused()
    {
        test::McpPeer other(QStringLiteral(CUA_DRIVER_PATH), { "mcp" }, m_env);
        QVERIFY(other.started());
        const QJsonObject refused = other.tool(QStringLiteral("browser_prepare"),
            { { "allow_launch", true },
                { "profile", QJsonObject{ { "mode", "isolated_named" }, { "name", "Corvane" } } } });
        QCOMPARE(refused.value(u"error").toObject().value(u"code").toString(), QStringLiteral("profile_in_use"));
        QVERIFY(refused.value(u"message").toString().contains(QString::number(m_pid)));
    }

    void cleanupTestCase()
    {
        // The relay goes first, while the daemon it talks to is still there. The daemon then gets
        // SIGTERM and up to 15 seconds, as it has a browser to close.
        m_peer.reset();
        m_daemon.terminate();
        QVERIFY(m_daemon.waitForFinished(15000));
        // Closing its browser on the way out must not crash the daemon.
        QCOMPARE(m_daemon.exitStatus(), QProcess::NormalExit);
        // QProcess reports an end by an unhandled signal as CrashExit, so these two checks ask the
        // daemon to catch SIGTERM and leave by itself with code 0. It must also have removed its
        // socket file.
        QCOMPARE(m_daemon.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(m_socket));
        // The browser goes with its daemon.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1/cmdline").arg(m_pid))
                || QFile(QStringLiteral("/proc/%1/stat").arg(m_pid)).open(QIODevice::ReadOnly) == false,
            15000);
    }
};

// Makes a QCoreApplication, so the test needs no display of its own, while the event loop that the
// practice server and McpPeer depend on is there.
QTEST_GUILESS_MAIN(TestBrowser)
#include "tst_browser.moc"
