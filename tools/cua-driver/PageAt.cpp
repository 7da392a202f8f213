/*
 * Sends DevTools commands to one tab through its browser's connection and turns the JSON replies
 * into addresses, bounds, image bytes or refusals. The functions take their PageAt by value, so
 * the browser pointer, session and target id stay with the coroutine across its waits. Fields
 * missing from a reply read as empty strings or zeros, not as errors. navigate() also changes what
 * is known about the tab: it empties both token maps, and then watches the browser's load counter.
 */
#include "PageAt.h"

#include "Refusal.h"
#include "ToolAnswer.h"

#include <QJsonArray>
#include <QUrl>

namespace corvane::cua {

// Looks the tab up by target id instead of handing out `page`, which may point to a tab that
// closed during a wait. Fetch it again after each co_await.
Page* PageAt::live() const
{
    Page* current = browser->page(target);
    if (!current)
        throw Refusal(QStringLiteral("stale_window"), QStringLiteral("The tab went away."));
    return current;
}

QCoro::Task<QJsonObject> pageInfo(PageAt at)
{
    // Let the page finish the frame it is on, so the accessibility tree read next is current
    // (a hidden tab draws no frames; it gets a short timer instead).
    co_await [&] {
        // The first callback runs before its frame is painted and the second starts the next
        // frame, so one whole frame lies between them. Whichever of frame or timer comes first
        // settles the promise.
        return at.browser->cdp()->call(QStringLiteral("Runtime.evaluate"),
            { { QStringLiteral("expression"),
                  QStringLiteral("new Promise(r => { requestAnimationFrame(() => requestAnimationFrame(r)); "
                                 "setTimeout(r, 150); })") },
                { QStringLiteral("awaitPromise"), true } },
            at.session);
    }();
    const QJsonObject result = co_await [&] {
        return at.browser->cdp()->call(QStringLiteral("Runtime.evaluate"),
            { { QStringLiteral("expression"), QStringLiteral("[location.href, document.title]") },
                { QStringLiteral("returnByValue"), true } },
            at.session);
    }();
    const QJsonArray value = result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toArray();
    co_return QJsonObject{ { QStringLiteral("url"), value.at(0).toString() },
        { QStringLiteral("title"), value.at(1).toString() } };
}

QCoro::Task<QJsonObject> geometry(PageAt at)
{
    const QJsonObject result = co_await [&] {
        return at.browser->cdp()->call(QStringLiteral("Runtime.evaluate"),
            { { QStringLiteral("expression"),
                  QStringLiteral(
                      "[screenX, screenY, outerWidth, outerHeight, innerWidth, innerHeight, devicePixelRatio]") },
                { QStringLiteral("returnByValue"), true } },
            at.session);
    }();
    const QJsonArray v = result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toArray();
    const double outerHeight = v.at(3).toDouble();
    const double innerWidth = v.at(4).toDouble();
    const double innerHeight = v.at(5).toDouble();
    // Callers divide by the scale, so a missing or zero ratio becomes 1.
    const double scale = v.at(6).toDouble(1.0) > 0 ? v.at(6).toDouble(1.0) : 1.0;
    // The page's viewport is what we picture and click in, so it is "the window" here.
    const double chrome = outerHeight > innerHeight ? outerHeight - innerHeight : 0;
    // With screenY 100, outerHeight 900 and innerHeight 800 the viewport starts at y 200. Bounds
    // are in page pixels, screenshot sizes in device pixels: a width of 1200 at scale 1.5 gives
    // 1800.
    co_return QJsonObject{ { QStringLiteral("window_bounds"),
                               rectJson(v.at(0).toDouble(), v.at(1).toDouble() + chrome, innerWidth, innerHeight) },
        { QStringLiteral("screenshot_width"), qRound(innerWidth * scale) },
        { QStringLiteral("screenshot_height"), qRound(innerHeight * scale) }, { QStringLiteral("scale"), scale } };
}

QCoro::Task<QByteArray> screenshot(PageAt at, QJsonObject clip)
{
    QJsonObject params{ { QStringLiteral("format"), QStringLiteral("png") } };
    if (!clip.isEmpty())
        params.insert(QStringLiteral("clip"), clip);
    const QJsonObject shot
        = co_await at.browser->cdp()->call(QStringLiteral("Page.captureScreenshot"), params, at.session);
    co_return QByteArray::fromBase64(shot.value(QStringLiteral("data")).toString().toLatin1());
}

QCoro::Task<void> navigate(PageAt at, QString text, Sleeper& sleeper)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()
        || !(url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https")
            || text == QStringLiteral("about:blank")))
        throw Refusal(
            QStringLiteral("bad_url"), QStringLiteral("Only http and https addresses can be opened: ") + text);
    // Read before the command goes out: a quick load could finish before the reply, and a count
    // taken later would then wait out the whole limit.
    const int loadsBefore = at.browser->loadCount(at.session);
    const QJsonObject result = co_await [&] {
        return at.browser->cdp()->call(QStringLiteral("Page.navigate"),
            { { QStringLiteral("url"), url.toString(QUrl::FullyEncoded) } }, at.session, 60000);
    }();
    // A failed load still gets a normal reply, with the reason in errorText.
    const QString failure = result.value(QStringLiteral("errorText")).toString();
    if (!failure.isEmpty())
        throw Refusal(QStringLiteral("navigation_failed"), QStringLiteral("The page didn't load: ") + failure);
    // Both maps describe nodes of the old document, so they are emptied together.
    at.live()->tokenOfNode.clear();
    at.live()->nodeOfToken.clear();
    // Running out of time isn't an error: the loop ends after 600 sleeps and the caller goes on
    // with a page that may still be loading.
    for (int waited = 0; waited < 30000 && at.browser->loadCount(at.session) == loadsBefore; waited += 50)
        co_await sleeper.sleep(std::chrono::milliseconds(50));
}

} // namespace corvane::cua
