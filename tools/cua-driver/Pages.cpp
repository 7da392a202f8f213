/*
 * Answers the page and window tools by finding a page through Browsers, talking to it over the
 * DevTools connection and packing the result into a ToolAnswer. Snapshot and window state fetch
 * the accessibility tree and leave its reading to PageReader, which also records tokens in the
 * live Page. The tools are coroutines that take their arguments by reference and may read them
 * after a suspension, so the caller must keep the JSON alive until the task is done.
 */
#include "Pages.h"

#include "Browsers.h"
#include "PageReader.h"
#include "Refusal.h"
#include "Sessions.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>

namespace corvane::cua {

// Stores references only, so all three objects must outlive this one and its running tasks.
Pages::Pages(Browsers& browsers, const Sessions& sessions, Sleeper& sleeper)
    : m_browsers(browsers)
    , m_sessions(sessions)
    , m_sleeper(sleeper)
{
}

// Works in two ways. A pid without target_id or tab_id lists the tabs of that window, so a caller
// can learn the ids; otherwise the page named by id is read into a semantic snapshot.
QCoro::Task<ToolAnswer> Pages::getBrowserState(const JSON& args)
{
    if (stringArg(args, QStringLiteral("target_id")).isEmpty() && stringArg(args, QStringLiteral("tab_id")).isEmpty()
        && args[QStringLiteral("pid")].integer()) {
        m_sessions.check(args);
        PageAt at = co_await m_browsers.pageOfWindow(args);
        // Copied before the next await, so the tab list and the message describe the page that was
        // found first, even if its record changes in the meantime.
        const QString front = at.live()->targetId;
        const int window = at.live()->windowId;
        const QString url = at.live()->url;
        QJsonArray tabs;
        // The browser may have several windows, so tabs are matched by window id. The one with the
        // front page's target id is marked active.
        for (Page* page : co_await at.browser->pages())
            if (page->windowId == window)
                tabs.append(QJsonObject{ { QStringLiteral("tab_id"), page->targetId },
                    { QStringLiteral("active"), page->targetId == front }, { QStringLiteral("url"), page->url },
                    { QStringLiteral("title"), page->title } });
        co_return ok({ { QStringLiteral("mutation_allowed"), true }, { QStringLiteral("target_id"), front },
                         { QStringLiteral("tabs"), tabs }, { QStringLiteral("pid"), at.browser->pid() },
                         { QStringLiteral("window_id"), window } },
            QStringLiteral("Window %1 shows %2.").arg(window).arg(url));
    }
    PageAt at = co_await m_browsers.pageByIds(args);
    const QJsonObject info = co_await pageInfo(at);
    const QJsonObject tree = co_await
        [&] { return at.browser->cdp()->call(QStringLiteral("Accessibility.getFullAXTree"), {}, at.session); }();
    QJsonObject snapshot = PageReader::semantic(tree.value(QStringLiteral("nodes")).toArray(), *at.live(),
        info.value(QStringLiteral("url")).toString(), info.value(QStringLiteral("title")).toString());
    // The same id that semantic() put under "target_id", so the answer can be used with either
    // argument name.
    snapshot.insert(QStringLiteral("tab_id"), at.live()->targetId);
    // The outline serves twice, as a field of the structured result and as the plain text of the
    // answer.
    ToolAnswer answer{ snapshot, snapshot.value(QStringLiteral("outline")).toString(), {}, false };
    if (args[QStringLiteral("include_screenshot")].boolean().value_or(false))
        answer.pngs.append(co_await screenshot(at));
    co_return answer;
}

QCoro::Task<ToolAnswer> Pages::browserNavigate(const JSON& args)
{
    PageAt at = co_await m_browsers.pageByIds(args);
    co_await navigate(at, stringArg(args, QStringLiteral("url")), m_sleeper);
    // Read after the navigation, so a redirect shows up here: the answer names the address the
    // page ended on, not the one asked for.
    const QJsonObject info = co_await pageInfo(at);
    co_return ok({ { QStringLiteral("effect"), QStringLiteral("navigated") }, { QStringLiteral("page"), info } },
        QStringLiteral("Opened ") + info.value(QStringLiteral("url")).toString());
}

// Builds one state object step by step. Geometry comes first, because its window_bounds are needed
// to place the elements on the screen.
QCoro::Task<ToolAnswer> Pages::getWindowState(const JSON& args)
{
    PageAt at = co_await m_browsers.pageOfWindow(args);
    const QJsonObject info = co_await pageInfo(at);
    QJsonObject state = co_await geometry(at);
    state.insert(QStringLiteral("pid"), at.browser->pid());
    state.insert(QStringLiteral("window_id"), at.live()->windowId);
    state.insert(QStringLiteral("page"), info);
    if (args[QStringLiteral("include_accessibility_tree")].boolean().value_or(true)) {
        const QJsonObject tree = co_await
            [&] { return at.browser->cdp()->call(QStringLiteral("Accessibility.getFullAXTree"), {}, at.session); }();
        // Taken just after the tree, as a separate call. If the page changes in between, a node
        // that is missing from this snapshot is still listed, only without a frame. The protocol
        // requires computedStyles, and an empty list asks for none.
        const QJsonObject dom = co_await [&] {
            return at.browser->cdp()->call(QStringLiteral("DOMSnapshot.captureSnapshot"),
                { { QStringLiteral("computedStyles"), QJsonArray() } }, at.session);
        }();
        const QJsonObject bounds = state.value(QStringLiteral("window_bounds")).toObject();
        // Clamped while still 64 bits wide, so a huge number can't wrap in the cast to int:
        // 5000000000 becomes 20000. A limit of 0 becomes 1, which leaves just the window entry.
        const int limit
            = int(qBound<qint64>(1, args[QStringLiteral("max_elements")].integer().value_or(3000), qint64(20000)));
        state.insert(QStringLiteral("elements"),
            PageReader::elements(tree.value(QStringLiteral("nodes")).toArray(), *at.live(),
                info.value(QStringLiteral("title")).toString(), PageReader::layout(dom),
                QPointF(bounds.value(QStringLiteral("x")).toDouble(), bounds.value(QStringLiteral("y")).toDouble()),
                limit));
        state.insert(QStringLiteral("observations"), QJsonArray());
    }
    ToolAnswer answer = ok(state,
        QStringLiteral("Window %1: %2").arg(at.live()->windowId).arg(info.value(QStringLiteral("url")).toString()));
    const QString outFile = stringArg(args, QStringLiteral("screenshot_out_file"));
    const bool wantImage = args[QStringLiteral("include_screenshot")].boolean().value_or(false);
    // One capture serves both the inline image and the file, so they show the same moment.
    if (!outFile.isEmpty() || wantImage) {
        const QByteArray png = co_await screenshot(at);
        if (wantImage)
            answer.pngs.append(png);
        if (!outFile.isEmpty()) {
            // A relative path or another ending refuses the whole call, and the state gathered so
            // far isn't returned. The case of the ending doesn't matter, so ".PNG" passes.
            if (!QFileInfo(outFile).isAbsolute() || !outFile.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
                throw Refusal(QStringLiteral("bad_path"),
                    QStringLiteral("screenshot_out_file must be an absolute path ending in .png."));
            QSaveFile file(outFile);
            // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed
            // write leaves an earlier screenshot at that path as it was.
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
                throw Refusal(
                    QStringLiteral("write_failed"), QStringLiteral("Couldn't write the screenshot to ") + outFile);
            answer.structured.insert(QStringLiteral("screenshot_file"), outFile);
        }
    }
    co_return answer;
}

QCoro::Task<ToolAnswer> Pages::bringToFront(const JSON& args)
{
    PageAt at = co_await m_browsers.pageOfWindow(args);
    co_await at.browser->activate(at.live());
    co_return ok(
        { { QStringLiteral("effect"), QStringLiteral("activated") } }, QStringLiteral("Window brought to the front."));
}

// The region is given in pixels of the window screenshot, while the clip is in page units, hence
// the division by the geometry's scale. At scale 2, x 300 and width 400 become x 150 and width
// 200.
QCoro::Task<ToolAnswer> Pages::zoom(const JSON& args)
{
    PageAt at = co_await m_browsers.pageOfWindow(args);
    const QJsonObject geo = co_await geometry(at);
    const double scale = geo.value(QStringLiteral("scale")).toDouble(1.0);
    // Without a width or height the full screenshot size is used, so a call with no region
    // captures the whole view.
    const double width
        = args[QStringLiteral("width")].number().value_or(geo.value(QStringLiteral("screenshot_width")).toDouble());
    const double height
        = args[QStringLiteral("height")].number().value_or(geo.value(QStringLiteral("screenshot_height")).toDouble());
    // The caller's "scale" is the enlargement and has nothing to do with the geometry's scale
    // above. It is held between 1 and 4: 10 becomes 4, and none given means 2.
    const double factor = qBound(1.0, args[QStringLiteral("scale")].number().value_or(2.0), 4.0);
    const QJsonObject clip{ { QStringLiteral("x"), args[QStringLiteral("x")].number().value_or(0) / scale },
        { QStringLiteral("y"), args[QStringLiteral("y")].number().value_or(0) / scale },
        { QStringLiteral("width"), width / scale }, { QStringLiteral("height"), height / scale },
        { QStringLiteral("scale"), factor } };
    ToolAnswer answer
        = ok({ { QStringLiteral("effect"), QStringLiteral("zoomed") } }, QStringLiteral("A closer look."));
    answer.pngs.append(co_await screenshot(at, clip));
    co_return answer;
}

} // namespace corvane::cua
