/*
 * Finds, launches or attaches to a Chromium-family browser and keeps a local picture of its tabs
 * over the DevTools protocol. Launching and attaching differ in how the connection is made, then
 * share one start-up that subscribes to events and waits for a first tab. Tab records are fed from
 * two sides, by the browser's events and by a full target listing that also drops what has
 * vanished. Records are deleted as soon as their tab goes, which can happen during any suspension,
 * so coroutines keep the target id and look the record up again after a co_await. A counter, not
 * the time, orders tabs by when they last came forward.
 */
#include "Browser.h"

#include "DesktopStacking.h"

#include <QCoroProcess>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace corvane::cua {

QString browserExecutable()
{
    const QString chosen = qEnvironmentVariable("CUA_DRIVER_BROWSER");
    // The variable may hold a path or a bare program name, which is then sought on PATH. If it is
    // set but leads to nothing, the result is empty: the list below isn't tried in its place.
    if (!chosen.isEmpty())
        return QFileInfo(chosen).isExecutable() ? chosen : QStandardPaths::findExecutable(chosen);
    for (const auto* name : { "google-chrome", "google-chrome-stable", "microsoft-edge", "microsoft-edge-stable",
             "chromium", "chromium-browser", "brave-browser" }) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString appNameForExecutable(const QString& path)
{
    // Links are resolved first, so a generic link name still shows the product behind it. The
    // canonical path is empty when the file doesn't exist, and then the given text is judged as it
    // is.
    const QString resolved = QFileInfo(path).canonicalFilePath().toLower();
    const QString text = resolved.isEmpty() ? path.toLower() : resolved;
    if (text.contains(QStringLiteral("brave")))
        return QStringLiteral("Brave Browser");
    if (text.contains(QStringLiteral("edge")))
        return QStringLiteral("Microsoft Edge");
    if (text.contains(QStringLiteral("google")) || text.contains(QStringLiteral("/chrome")))
        return QStringLiteral("Google Chrome");
    return QStringLiteral("Chromium");
}

Browser::Browser(QObject* parent)
    : QObject(parent)
{
}

Browser::~Browser()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // A polite end lets the browser write its profile; the death signal set at launch covers
        // a driver that is gone before the browser finished.
        m_process->terminate();
    }
}

QCoro::Task<Browser*> Browser::launch(
    QString profileName, QString profileDir, bool headless, Sleeper& sleeper, QObject* parent)
{
    const QString executable = browserExecutable();
    if (executable.isEmpty())
        throw CdpError(QString::fromUtf8("No Chromium-family browser is installed (looked for google-chrome, "
                                         "microsoft-edge, chromium and brave-browser on PATH)."));
    // Commands flow from toBrowser[1] to toBrowser[0], answers from fromBrowser[1] to
    // fromBrowser[0]. Close-on-exec keeps the driver's ends out of the browser; if it held its own
    // copy of toBrowser[1], it would never see the end of its input when the driver goes away.
    int toBrowser[2];
    int fromBrowser[2];
    if (::pipe2(toBrowser, O_CLOEXEC) != 0)
        throw CdpError(QStringLiteral("Couldn't make the browser's debugging pipe."));
    if (::pipe2(fromBrowser, O_CLOEXEC) != 0) {
        ::close(toBrowser[0]);
        ::close(toBrowser[1]);
        throw CdpError(QStringLiteral("Couldn't make the browser's debugging pipe."));
    }
    QStringList args{ QStringLiteral("--user-data-dir=") + profileDir, QStringLiteral("--remote-debugging-pipe"),
        QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--window-size=1280,900") };
    if (headless)
        args << QStringLiteral("--headless") << QStringLiteral("--disable-gpu") << QStringLiteral("--disable-quic")
             << QStringLiteral("--disable-background-networking") << QStringLiteral("--disable-component-update")
             << QStringLiteral("--disable-sync") << QStringLiteral("--hide-scrollbars")
             << QStringLiteral("--force-device-scale-factor=1");
    else
        // A window the browser opens by itself takes the focus from whatever the user works in;
        // the driver opens the first one in the background instead (start()).
        args << QStringLiteral("--no-startup-window");
    if (::geteuid() == 0)
        args << QStringLiteral("--no-sandbox");
    // A headless browser gets its first tab from this argument. One with windows starts without a
    // tab, which m_quietStart tells start() to supply.
    if (headless)
        args << QStringLiteral("about:blank");

    auto* browser = new Browser(parent);
    browser->m_quietStart = !headless;
    browser->m_appName = appNameForExecutable(executable);
    browser->m_profileName = profileName;
    browser->m_process = new QProcess(browser);
    browser->m_process->setProgram(executable);
    browser->m_process->setArguments(args);
    browser->m_process->setStandardOutputFile(QProcess::nullDevice());
    browser->m_process->setStandardErrorFile(QProcess::nullDevice());
    const int childRead = toBrowser[0];
    const int childWrite = fromBrowser[1];
    // This runs in the child between fork and exec, where only async-signal-safe calls are
    // allowed, so it captures plain integers and makes bare system calls. The duplicates made here
    // don't inherit close-on-exec, which is how descriptors 3 and 4 survive into the browser.
    browser->m_process->setChildProcessModifier([childRead, childWrite] {
        // The browser reads commands on fd 3 and writes answers on fd 4; move our ends out of the
        // way first so that neither dup2 closes the other.
        const int readCopy = ::fcntl(childRead, F_DUPFD, 10);
        // Suppose the read end is 5 and the write end is 3: a direct dup2(5, 3) would destroy the
        // write end before it was copied to 4. Copies numbered 10 or higher can't be hit by either
        // target.
        const int writeCopy = ::fcntl(childWrite, F_DUPFD, 10);
        ::dup2(readCopy, 3);
        ::dup2(writeCopy, 4);
        ::close(readCopy);
        ::close(writeCopy);
        // The browser must not outlive the driver that holds its only debugging channel.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    connect(browser->m_process, &QProcess::finished, browser, [browser] { Q_EMIT browser->gone(); });
    // The browser's ends are closed in the driver straight after this, whether or not the start
    // worked. As long as the driver held a write end of the answer pipe, reading from it would not
    // reach end of file when the browser exits.
    const bool started
        = co_await qCoro(browser->m_process).start(QIODevice::ReadOnly, std::chrono::milliseconds(10000));
    ::close(childRead);
    ::close(childWrite);
    if (!started) {
        ::close(toBrowser[1]);
        ::close(fromBrowser[0]);
        // The text is taken before the delete, because the process object is a child of `browser`
        // and goes with it.
        const QString error = browser->m_process->errorString();
        delete browser;
        throw CdpError(QStringLiteral("The browser didn't start: ") + error);
    }
    browser->m_pid = browser->m_process->processId();
    browser->m_cdp = new PipeCdpConnection(toBrowser[1], fromBrowser[0], browser);
    try {
        co_await browser->start(sleeper);
    } catch (...) {
        // Deleting the half-started browser also ends its process through the destructor, so a
        // failed launch leaves no browser object for the caller to clean up.
        delete browser;
        throw;
    }
    co_return browser;
}

QCoro::Task<void> Browser::close(int timeoutMs)
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        co_return;
    // The end is sought in rising steps: the protocol command, SIGTERM if that command fails, a
    // wait of up to `timeoutMs`, and a kill if the process is still there. The state is read again
    // before the wait because the process may have ended during the command.
    try {
        co_await m_cdp->call(QStringLiteral("Browser.close"), {}, {}, 2000);
    } catch (const CdpError&) {
        m_process->terminate();
    }
    if (m_process->state() != QProcess::NotRunning)
        co_await qCoro(m_process).waitForFinished(std::chrono::milliseconds(timeoutMs));
    if (m_process->state() != QProcess::NotRunning)
        m_process->kill();
}

QCoro::Task<Browser*> Browser::attach(int port, Sleeper& sleeper, QObject* parent)
{
    auto* browser = new Browser(parent);
    try {
        browser->m_cdp = co_await WebSocketCdpConnection::open(port, browser);
        const QJsonObject info = co_await browser->m_cdp->call(QStringLiteral("SystemInfo.getProcessInfo"));
        // The list also covers helper processes such as renderers, so only the entry of type
        // "browser" gives the main process id. That id then leads to the executable and from it to
        // the application name.
        for (const auto& entry : info.value(QStringLiteral("processInfo")).toArray()) {
            const QJsonObject process = entry.toObject();
            if (process.value(QStringLiteral("type")).toString() == QStringLiteral("browser"))
                browser->m_pid = process.value(QStringLiteral("id")).toInteger();
        }
        browser->m_appName
            = appNameForExecutable(QFileInfo(QStringLiteral("/proc/%1/exe").arg(browser->m_pid)).symLinkTarget());
        co_await browser->start(sleeper);
    } catch (...) {
        delete browser;
        throw;
    }
    co_return browser;
}

QCoro::Task<void> Browser::start(Sleeper& sleeper)
{
    m_sleeper = &sleeper;
    // The handlers are connected before target discovery is turned on, since the browser reports
    // its existing tabs as soon as discovery starts.
    connect(m_cdp, &CdpConnection::event, this,
        [this](const QString& method, const QJsonObject& params, const QString& sessionId) {
            onEvent(method, params, sessionId);
        });
    // A launched browser has a second source for gone(), the end of its process, so receivers
    // should cope with hearing it more than once.
    connect(m_cdp, &CdpConnection::closed, this, [this] { Q_EMIT gone(); });
    // Asked of the browser rather than taken from the launch argument, so it holds for attached
    // browsers too. It has to be known before newTab() below, which opens windows in the
    // background only when the browser isn't headless.
    const QJsonObject version = co_await m_cdp->call(QStringLiteral("Browser.getVersion"));
    m_headless = version.value(QStringLiteral("product")).toString().startsWith(QStringLiteral("HeadlessChrome"))
        || version.value(QStringLiteral("userAgent")).toString().contains(QStringLiteral("HeadlessChrome"));
    co_await [&] {
        return m_cdp->call(QStringLiteral("Target.setDiscoverTargets"), { { QStringLiteral("discover"), true } });
    }();
    if (m_quietStart && (co_await pages()).isEmpty())
        co_await newTab(0, {});
    // Up to 100 looks with 100 ms between them give the first tab about 10 s to appear, plus the
    // time the calls take.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!(co_await pages()).isEmpty())
            co_return;
        co_await sleeper.sleep(std::chrono::milliseconds(100));
    }
    throw CdpError(QStringLiteral("The browser opened no window."));
}

void Browser::onEvent(const QString& method, const QJsonObject& params, const QString& sessionId)
{
    if (method == QStringLiteral("Page.loadEventFired")) {
        // Counted per session, so a load in one tab doesn't satisfy a wait on another. The events
        // arrive only for tabs where session() has enabled the Page domain.
        m_loads[sessionId] += 1;
        return;
    }
    if (method == QStringLiteral("Target.targetDestroyed")) {
        const QString id = params.value(QStringLiteral("targetId")).toString();
        forget(id);
        m_closed.remove(id);
        return;
    }
    if (method != QStringLiteral("Target.targetInfoChanged") && method != QStringLiteral("Target.targetCreated"))
        return;
    const QJsonObject info = params.value(QStringLiteral("targetInfo")).toObject();
    if (info.value(QStringLiteral("type")).toString() != QStringLiteral("page"))
        return;
    const QString id = info.value(QStringLiteral("targetId")).toString();
    // A late change event for a tab closed by closeTab() would otherwise create its record anew.
    if (m_closed.contains(id))
        return;
    Page* page = m_pages.value(id);
    if (!page) {
        page = new Page;
        page->targetId = id;
        // A tab seen for the first time ranks as the latest: with the clock at 4 it gets 5 and is
        // ahead of every other tab. Later changes update its address and title but leave this rank
        // alone.
        page->activatedAt = ++m_activationClock;
        m_pages.insert(id, page);
        m_order.append(id);
    }
    page->url = info.value(QStringLiteral("url")).toString();
    page->title = info.value(QStringLiteral("title")).toString();
}

// The returned pointers are owned by the browser object and hold only until the next suspension,
// after which an event or another listing may have deleted them.
QCoro::Task<QList<Page*>> Browser::pages()
{
    const QJsonObject result = co_await m_cdp->call(QStringLiteral("Target.getTargets"));
    QSet<QString> seen;
    for (const auto& entry : result.value(QStringLiteral("targetInfos")).toArray()) {
        const QJsonObject info = entry.toObject();
        if (info.value(QStringLiteral("type")).toString() != QStringLiteral("page"))
            continue;
        // Listed tabs take the same path as events, so a tab whose creation event hasn't arrived
        // yet is still recorded, and closed ones are still ignored.
        onEvent(QStringLiteral("Target.targetInfoChanged"), { { QStringLiteral("targetInfo"), info } });
        seen.insert(info.value(QStringLiteral("targetId")).toString());
    }
    // Runs over a copy because forget() removes ids from m_order.
    for (const QString& id : QStringList(m_order))
        if (!seen.contains(id))
            forget(id);
    // Once the browser stops listing a closed tab its id needn't be remembered, which keeps the
    // set from growing.
    m_closed.intersect(seen);
    // Tabs may come and go while a window is looked up, so the list is built from ids afterwards.
    const QStringList order = m_order;
    // Only tabs without a known window are asked about, so a repeated listing costs no call per
    // tab. A tab dragged elsewhere keeps its old window id here until currentWindowOf() asks
    // again.
    for (const QString& id : order)
        if (Page* page = m_pages.value(id); page && page->windowId == 0)
            co_await refreshWindow(page);
    QList<Page*> list;
    for (const QString& id : std::as_const(m_order))
        list.append(m_pages.value(id));
    co_return list;
}

Page* Browser::page(const QString& targetId)
{
    return m_pages.value(targetId);
}

QCoro::Task<int> Browser::currentWindowOf(QString targetId)
{
    co_await pages();
    if (Page* page = m_pages.value(targetId))
        co_await refreshWindow(page);
    Page* still = m_pages.value(targetId);
    co_return still ? still->windowId : 0;
}

QCoro::Task<void> Browser::refreshWindow(Page* page)
{
    const QString id = page->targetId;
    try {
        const QJsonObject result = co_await [&] {
            return m_cdp->call(QStringLiteral("Browser.getWindowForTarget"), { { QStringLiteral("targetId"), id } });
        }();
        // The record is looked up again because the tab may have closed during the call. If the
        // call fails, the window id stays as it was.
        if (Page* still = m_pages.value(id))
            still->windowId = result.value(QStringLiteral("windowId")).toInt();
    } catch (const CdpError&) {
        // A tab that closed meanwhile keeps no window.
    }
}

QCoro::Task<QString> Browser::session(Page* page)
{
    if (!page->sessionId.isEmpty())
        co_return page->sessionId;
    const QString id = page->targetId;
    // With `flatten` the session shares the one connection, and its messages are told apart by the
    // session id.
    const QJsonObject attached = co_await [&] {
        return m_cdp->call(QStringLiteral("Target.attachToTarget"),
            { { QStringLiteral("targetId"), id }, { QStringLiteral("flatten"), true } });
    }();
    const QString sessionId = attached.value(QStringLiteral("sessionId")).toString();
    co_await [&] { return m_cdp->call(QStringLiteral("Page.enable"), {}, sessionId); }();
    co_await [&] { return m_cdp->call(QStringLiteral("Accessibility.enable"), {}, sessionId); }();
    co_await [&] {
        return m_cdp->call(
            QStringLiteral("Emulation.setFocusEmulationEnabled"), { { QStringLiteral("enabled"), true } }, sessionId);
    }();
    // The id is stored only after all the set-up calls succeeded. If one of them throws, the field
    // stays empty and the next caller attaches afresh instead of using a half-prepared session.
    Page* still = m_pages.value(id);
    if (!still)
        throw CdpError(QStringLiteral("The tab closed."));
    still->sessionId = sessionId;
    co_return sessionId;
}

QCoro::Task<Page*> Browser::activePage(int windowId)
{
    const QList<Page*> all = co_await pages();
    // Of two tabs in the window ranked 3 and 7, the one with 7 wins. The result is null when no
    // tracked tab belongs to the window.
    Page* best = nullptr;
    for (Page* page : all)
        if (page->windowId == windowId && (!best || page->activatedAt > best->activatedAt))
            best = page;
    co_return best;
}

QCoro::Task<Page*> Browser::newTab(int windowId, QString url)
{
    QJsonObject params{ { QStringLiteral("url"), url.isEmpty() ? QStringLiteral("about:blank") : url } };
    // A new window of its own opens without taking the focus from the user's work: its one tab is
    // shown all the same. A headless browser has no windows to keep out of the way.
    const bool quietly = windowId == 0 && !m_headless;
    if (windowId == 0)
        params.insert(QStringLiteral("newWindow"), true);
    if (quietly)
        params.insert(QStringLiteral("background"), true);
    // The count has to be taken before the tab is created, as a rise above it is the sign that the
    // new window has appeared. Without a count there is no watch at all.
    const std::optional<int> windowsBefore = quietly ? stacking::windowCount(m_pid) : std::nullopt;
    // Watched from before the window exists, so it goes under the user's work as soon as the
    // window manager shows it, not at the next look.
    const std::unique_ptr<stacking::KeepUnder> keepUnder
        = windowsBefore ? std::make_unique<stacking::KeepUnder>(m_pid) : nullptr;
    const QJsonObject created = co_await m_cdp->call(QStringLiteral("Target.createTarget"), params);
    const QString id = created.value(QStringLiteral("targetId")).toString();
    // Mapped without the focus, the window still lands on top of the user's, at once or a moment
    // after the window manager lists it: the watch stays until a while after it appeared, and asks
    // again at every look in case a request went unheard.
    if (keepUnder && m_sleeper) {
        int settled = 0;
        // If the window shows up at look 5, it is pushed under at looks 5 to 16 and the loop ends
        // with `settled` at 12, about 1.2 s later. Once it has been seen the count no longer
        // matters, so another window closing can't stop the pushes. If it never shows, the loop
        // gives up after 40 looks, about 4 s.
        for (int look = 0; look < 40 && settled < 12; ++look) {
            if (settled > 0 || stacking::windowCount(m_pid).value_or(0) > *windowsBefore) {
                keepUnder->now();
                ++settled;
            }
            co_await m_sleeper->sleep(std::chrono::milliseconds(100));
        }
    }
    // The creation event may not have been handled yet; the listing makes sure the new tab has a
    // record and a window id where the browser gives one.
    co_await pages();
    Page* page = m_pages.value(id);
    if (!page)
        throw CdpError(QStringLiteral("The new tab closed at once."));
    // The rank is raised by hand here, because activate() would ask the browser to bring the tab
    // forward and could take the focus.
    if (quietly)
        page->activatedAt = ++m_activationClock;
    else
        co_await activate(page);
    Page* activated = m_pages.value(id);
    if (!activated)
        throw CdpError(QStringLiteral("The new tab closed at once."));
    co_return activated;
}

QCoro::Task<void> Browser::activate(Page* page)
{
    const QString id = page->targetId;
    co_await [&] {
        return m_cdp->call(QStringLiteral("Target.activateTarget"), { { QStringLiteral("targetId"), id } });
    }();
    // Raised only after the browser accepted the request: a call that throws leaves the order
    // unchanged.
    if (Page* still = m_pages.value(id))
        still->activatedAt = ++m_activationClock;
}

QCoro::Task<void> Browser::closeTab(Page* page)
{
    const QString id = page->targetId;
    const QJsonObject closed = co_await [&] {
        return m_cdp->call(QStringLiteral("Target.closeTarget"), { { QStringLiteral("targetId"), id } });
    }();
    // The browser answers before the tab is torn down, and a page on its way out answers no more
    // reads: from here on the tab is gone, whatever the browser still lists.
    if (closed.value(QStringLiteral("success")).toBool(true)) {
        // Noting the id before dropping the record is what keeps onEvent() and pages() from
        // bringing the tab back. A reply without a success field counts as success, while an
        // explicit false leaves the tab tracked.
        m_closed.insert(id);
        forget(id);
    }
}

void Browser::forget(const QString& targetId)
{
    // An unknown id is no error, since take() then yields null and deleting null does nothing.
    // That matters after closeTab(), when the browser's own destroyed event leads here a second
    // time.
    delete m_pages.take(targetId);
    m_order.removeAll(targetId);
}

QCoro::Task<QRect> Browser::windowBounds(int windowId)
{
    const QJsonObject result = co_await [&] {
        return m_cdp->call(QStringLiteral("Browser.getWindowBounds"), { { QStringLiteral("windowId"), windowId } });
    }();
    // A field the browser leaves out reads as 0, so an empty reply gives a rectangle of no size at
    // the origin rather than an error.
    const QJsonObject bounds = result.value(QStringLiteral("bounds")).toObject();
    co_return QRect(bounds.value(QStringLiteral("left")).toInt(), bounds.value(QStringLiteral("top")).toInt(),
        bounds.value(QStringLiteral("width")).toInt(), bounds.value(QStringLiteral("height")).toInt());
}

} // namespace corvane::cua
