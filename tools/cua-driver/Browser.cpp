#include "Browser.h"

#include <QCoroProcess>
#include <QCoroTimer>
#include <QDateTime>
#include <QJsonArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace corvane::cua {

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<void> sleepMs(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

} // namespace

QString browserExecutable()
{
    const QString chosen = qEnvironmentVariable("CUA_DRIVER_BROWSER");
    if (!chosen.isEmpty())
        return QFileInfo(chosen).isExecutable() ? chosen : QStandardPaths::findExecutable(chosen);
    for (const auto* name : {"google-chrome", "google-chrome-stable", "microsoft-edge", "microsoft-edge-stable",
             "chromium", "chromium-browser", "brave-browser"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString appNameForExecutable(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath().toLower();
    const QString text = resolved.isEmpty() ? path.toLower() : resolved;
    if (text.contains(u"brave"_s))
        return u"Brave Browser"_s;
    if (text.contains(u"edge"_s))
        return u"Microsoft Edge"_s;
    if (text.contains(u"google"_s) || text.contains(u"/chrome"_s))
        return u"Google Chrome"_s;
    return u"Chromium"_s;
}

Browser::Browser(QObject* parent) : QObject(parent) { }

Browser::~Browser()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // A polite end lets the browser write its profile; the death signal set at launch covers
        // a driver that is gone before the browser finished.
        m_process->terminate();
    }
}

QCoro::Task<Browser*> Browser::launch(QString profileName, QString profileDir, bool headless, QObject* parent)
{
    const QString executable = browserExecutable();
    if (executable.isEmpty())
        throw CdpError(QString::fromUtf8("No Chromium-family browser is installed (looked for google-chrome, "
                                      "microsoft-edge, chromium and brave-browser on PATH)."));
    int toBrowser[2];
    int fromBrowser[2];
    if (::pipe2(toBrowser, O_CLOEXEC) != 0)
        throw CdpError(u"Couldn't make the browser's debugging pipe."_s);
    if (::pipe2(fromBrowser, O_CLOEXEC) != 0) {
        ::close(toBrowser[0]);
        ::close(toBrowser[1]);
        throw CdpError(u"Couldn't make the browser's debugging pipe."_s);
    }
    QStringList args{u"--user-data-dir="_s + profileDir, u"--remote-debugging-pipe"_s,
        u"--no-first-run"_s, u"--no-default-browser-check"_s,
        u"--window-size=1280,900"_s};
    if (headless)
        args << u"--headless"_s << u"--disable-gpu"_s << u"--disable-quic"_s
             << u"--disable-background-networking"_s << u"--disable-component-update"_s
             << u"--disable-sync"_s << u"--hide-scrollbars"_s
             << u"--force-device-scale-factor=1"_s;
    if (::geteuid() == 0)
        args << u"--no-sandbox"_s;
    args << u"about:blank"_s;

    auto* browser = new Browser(parent);
    browser->m_appName = appNameForExecutable(executable);
    browser->m_profileName = profileName;
    browser->m_process = new QProcess(browser);
    browser->m_process->setProgram(executable);
    browser->m_process->setArguments(args);
    browser->m_process->setStandardOutputFile(QProcess::nullDevice());
    browser->m_process->setStandardErrorFile(QProcess::nullDevice());
    const int childRead = toBrowser[0];
    const int childWrite = fromBrowser[1];
    browser->m_process->setChildProcessModifier([childRead, childWrite] {
        // The browser reads commands on fd 3 and writes answers on fd 4; move our ends out of the
        // way first so that neither dup2 closes the other.
        const int readCopy = ::fcntl(childRead, F_DUPFD, 10);
        const int writeCopy = ::fcntl(childWrite, F_DUPFD, 10);
        ::dup2(readCopy, 3);
        ::dup2(writeCopy, 4);
        ::close(readCopy);
        ::close(writeCopy);
        // The browser must not outlive the driver that holds its only debugging channel.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    connect(browser->m_process, &QProcess::finished, browser, [browser] { Q_EMIT browser->gone(); });
    const bool started = co_await qCoro(browser->m_process).start(QIODevice::ReadOnly, std::chrono::milliseconds(10000));
    ::close(childRead);
    ::close(childWrite);
    if (!started) {
        ::close(toBrowser[1]);
        ::close(fromBrowser[0]);
        const QString error = browser->m_process->errorString();
        delete browser;
        throw CdpError(u"The browser didn't start: "_s + error);
    }
    browser->m_pid = browser->m_process->processId();
    browser->m_cdp = new PipeCdpConnection(toBrowser[1], fromBrowser[0], browser);
    try {
        co_await browser->start();
    } catch (...) {
        delete browser;
        throw;
    }
    co_return browser;
}

QCoro::Task<void> Browser::close(int timeoutMs)
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        co_return;
    try {
        co_await m_cdp->call(u"Browser.close"_s, {}, {}, 2000);
    } catch (const CdpError&) {
        m_process->terminate();
    }
    if (m_process->state() != QProcess::NotRunning)
        co_await qCoro(m_process).waitForFinished(std::chrono::milliseconds(timeoutMs));
    if (m_process->state() != QProcess::NotRunning)
        m_process->kill();
}

QCoro::Task<Browser*> Browser::attach(int port, QObject* parent)
{
    auto* browser = new Browser(parent);
    try {
        browser->m_cdp = co_await WebSocketCdpConnection::open(port, browser);
        const QJsonObject info = co_await browser->m_cdp->call(u"SystemInfo.getProcessInfo"_s);
        for (const auto& entry : info.value(u"processInfo"_s).toArray()) {
            const QJsonObject process = entry.toObject();
            if (process.value(u"type"_s).toString() == u"browser"_s)
                browser->m_pid = process.value(u"id"_s).toInteger();
        }
        browser->m_appName
            = appNameForExecutable(QFileInfo(u"/proc/%1/exe"_s.arg(browser->m_pid)).symLinkTarget());
        co_await browser->start();
    } catch (...) {
        delete browser;
        throw;
    }
    co_return browser;
}

QCoro::Task<void> Browser::start()
{
    connect(m_cdp, &CdpConnection::event, this,
        [this](const QString& method, const QJsonObject& params, const QString& sessionId) {
            onEvent(method, params, sessionId);
        });
    connect(m_cdp, &CdpConnection::closed, this, [this] { Q_EMIT gone(); });
    co_await [&] { return m_cdp->call(u"Target.setDiscoverTargets"_s, {{u"discover"_s, true}}); }();
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!(co_await pages()).isEmpty())
            co_return;
        co_await sleepMs(100);
    }
    throw CdpError(u"The browser opened no window."_s);
}

void Browser::onEvent(const QString& method, const QJsonObject& params, const QString& sessionId)
{
    if (method == u"Page.loadEventFired"_s) {
        m_loads[sessionId] += 1;
        return;
    }
    if (method == u"Target.targetDestroyed"_s) {
        const QString id = params.value(u"targetId"_s).toString();
        delete m_pages.take(id);
        m_order.removeAll(id);
        return;
    }
    if (method != u"Target.targetInfoChanged"_s && method != u"Target.targetCreated"_s)
        return;
    const QJsonObject info = params.value(u"targetInfo"_s).toObject();
    if (info.value(u"type"_s).toString() != u"page"_s)
        return;
    const QString id = info.value(u"targetId"_s).toString();
    Page* page = m_pages.value(id);
    if (!page) {
        page = new Page;
        page->targetId = id;
        page->activatedAt = ++m_activationClock;
        m_pages.insert(id, page);
        m_order.append(id);
    }
    page->url = info.value(u"url"_s).toString();
    page->title = info.value(u"title"_s).toString();
}

QCoro::Task<QList<Page*>> Browser::pages()
{
    const QJsonObject result = co_await m_cdp->call(u"Target.getTargets"_s);
    QSet<QString> seen;
    for (const auto& entry : result.value(u"targetInfos"_s).toArray()) {
        const QJsonObject info = entry.toObject();
        if (info.value(u"type"_s).toString() != u"page"_s)
            continue;
        onEvent(u"Target.targetInfoChanged"_s, {{u"targetInfo"_s, info}});
        seen.insert(info.value(u"targetId"_s).toString());
    }
    for (const QString& id : QStringList(m_order))
        if (!seen.contains(id))
            onEvent(u"Target.targetDestroyed"_s, {{u"targetId"_s, id}});
    // Tabs may come and go while a window is looked up, so the list is built from ids afterwards.
    const QStringList order = m_order;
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

QCoro::Task<void> Browser::refreshWindow(Page* page)
{
    const QString id = page->targetId;
    try {
        const QJsonObject result = co_await [&] { return m_cdp->call(
            u"Browser.getWindowForTarget"_s, {{u"targetId"_s, id}}); }();
        if (Page* still = m_pages.value(id))
            still->windowId = result.value(u"windowId"_s).toInt();
    } catch (const CdpError&) {
        // A tab that closed meanwhile keeps no window.
    }
}

QCoro::Task<QString> Browser::session(Page* page)
{
    if (!page->sessionId.isEmpty())
        co_return page->sessionId;
    const QString id = page->targetId;
    const QJsonObject attached = co_await [&] { return m_cdp->call(u"Target.attachToTarget"_s,
        {{u"targetId"_s, id}, {u"flatten"_s, true}}); }();
    const QString sessionId = attached.value(u"sessionId"_s).toString();
    co_await [&] { return m_cdp->call(u"Page.enable"_s, {}, sessionId); }();
    co_await [&] { return m_cdp->call(u"Accessibility.enable"_s, {}, sessionId); }();
    co_await [&] { return m_cdp->call(u"Emulation.setFocusEmulationEnabled"_s, {{u"enabled"_s, true}},
        sessionId); }();
    Page* still = m_pages.value(id);
    if (!still)
        throw CdpError(u"The tab closed."_s);
    still->sessionId = sessionId;
    co_return sessionId;
}

QCoro::Task<Page*> Browser::activePage(int windowId)
{
    const QList<Page*> all = co_await pages();
    Page* best = nullptr;
    for (Page* page : all)
        if (page->windowId == windowId && (!best || page->activatedAt > best->activatedAt))
            best = page;
    co_return best;
}

QCoro::Task<Page*> Browser::newTab(int windowId, QString url)
{
    QJsonObject params{{u"url"_s, url.isEmpty() ? u"about:blank"_s : url}};
    if (windowId == 0)
        params.insert(u"newWindow"_s, true);
    const QJsonObject created = co_await m_cdp->call(u"Target.createTarget"_s, params);
    const QString id = created.value(u"targetId"_s).toString();
    co_await pages();
    Page* page = m_pages.value(id);
    if (!page)
        throw CdpError(u"The new tab closed at once."_s);
    co_await activate(page);
    co_return m_pages.value(id);
}

QCoro::Task<void> Browser::activate(Page* page)
{
    const QString id = page->targetId;
    co_await [&] { return m_cdp->call(u"Target.activateTarget"_s, {{u"targetId"_s, id}}); }();
    if (Page* still = m_pages.value(id))
        still->activatedAt = ++m_activationClock;
}

QCoro::Task<void> Browser::closeTab(Page* page)
{
    co_await [&] { return m_cdp->call(u"Target.closeTarget"_s, {{u"targetId"_s, page->targetId}}); }();
}

QCoro::Task<QRect> Browser::windowBounds(int windowId)
{
    const QJsonObject result
        = co_await [&] { return m_cdp->call(u"Browser.getWindowBounds"_s, {{u"windowId"_s, windowId}}); }();
    const QJsonObject bounds = result.value(u"bounds"_s).toObject();
    co_return QRect(bounds.value(u"left"_s).toInt(), bounds.value(u"top"_s).toInt(),
        bounds.value(u"width"_s).toInt(), bounds.value(u"height"_s).toInt());
}

} // namespace corvane::cua
