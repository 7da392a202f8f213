/*
 * Moves text and HTML to and from the desktop clipboard through Qt, and separately writes them to
 * the clipboard of a browser page over the DevTools connection. The Qt side reports a missing
 * clipboard as false or empty content. The browser side goes through fixed steps, from origin to
 * permission to write, since each needs the one before.
 */
#include "SystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMimeData>

namespace corvane::cua {

namespace {

// Qt has a clipboard only in a GUI application. Under a plain QCoreApplication, or with no
// application object, the cast gives null and the callers must check for it.
QClipboard* clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

bool SystemClipboard::write(const Content& content)
{
    QClipboard* board = clipboard();
    if (!board)
        return false;
    auto* data = new QMimeData;
    data->setText(content.text);
    // HTML is added only if there is some, so that a later read() finds hasHtml() false and
    // returns an empty string for it.
    if (!content.html.isEmpty())
        data->setHtml(content.html);
    board->setMimeData(data); // the clipboard owns it from here
    return true;
}

// The data still belongs to the clipboard, so the strings are returned and the pointer isn't kept.
// No clipboard and an empty one look the same to the caller.
SystemClipboard::Content SystemClipboard::read()
{
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    if (!data)
        return {};
    return { data->text(), data->hasHtml() ? data->html() : QString() };
}

// Takes its parameters by value, so they live in the coroutine across the awaits. A CdpError from
// the first call goes on to the caller, while one from the later calls becomes false.
QCoro::Task<bool> SystemClipboard::fillBrowserClipboard(PageAt at, Content content)
{
    auto* cdp = at.browser->cdp();
    const QJsonObject origin = co_await [&] {
        return cdp->call(QStringLiteral("Runtime.evaluate"),
            { { QStringLiteral("expression"), QStringLiteral("isSecureContext ? location.origin : ''") },
                { QStringLiteral("returnByValue"), true } },
            at.session);
    }();
    const QString pageOrigin
        = origin.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toString();
    // The script gives an empty string outside a secure context, where browsers offer no
    // navigator.clipboard. "null" is how an opaque origin, such as a sandboxed frame's, is
    // written, and a permission can't be granted to it by name.
    if (pageOrigin.isEmpty() || pageOrigin == QStringLiteral("null"))
        co_return false;
    try {
        co_await [&] {
            return cdp->call(QStringLiteral("Browser.grantPermissions"),
                { { QStringLiteral("origin"), pageOrigin },
                    { QStringLiteral("permissions"),
                        QJsonArray{
                            QStringLiteral("clipboardReadWrite"), QStringLiteral("clipboardSanitizedWrite") } } });
        }();
        // Runs without returnByValue, so the answer holds an object id instead of a copy.
        // callFunctionOn needs that id to know which page context to run in.
        const QJsonObject global = co_await [&] {
            return cdp->call(QStringLiteral("Runtime.evaluate"),
                { { QStringLiteral("expression"), QStringLiteral("globalThis") } }, at.session);
        }();
        const QString object
            = global.value(QStringLiteral("result")).toObject().value(QStringLiteral("objectId")).toString();
        // The texts go in as arguments, never as part of the script.
        const QJsonObject written = co_await [&] {
            // With awaitPromise the reply comes only after the clipboard write has settled, and
            // userGesture runs it as if the user had acted. An empty html is falsy in the script,
            // so the item then holds plain text alone.
            return cdp->call(QStringLiteral("Runtime.callFunctionOn"),
                { { QStringLiteral("objectId"), object },
                    { QStringLiteral("functionDeclaration"),
                        QString::fromUtf8("async function(text, html) {"
                                          " const items = { 'text/plain': new Blob([text], { type: 'text/plain' }) };"
                                          " if (html) items['text/html'] = new Blob([html], { type: 'text/html' });"
                                          " await navigator.clipboard.write([new ClipboardItem(items)]);"
                                          " return 'ok'; }") },
                    { QStringLiteral("arguments"),
                        QJsonArray{ QJsonObject{ { QStringLiteral("value"), content.text } },
                            QJsonObject{ { QStringLiteral("value"), content.html } } } },
                    { QStringLiteral("awaitPromise"), true }, { QStringLiteral("userGesture"), true },
                    { QStringLiteral("returnByValue"), true } },
                at.session);
        }();
        // "ok" is returned only after the write has succeeded. If the promise is rejected the
        // value is something else, and the result is false.
        co_return written.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toString()
            == QStringLiteral("ok");
    } catch (const CdpError&) {
        co_return false;
    }
}

} // namespace corvane::cua
