/*
 * Turns tool arguments into DevTools input for a page and reports the outcome as a ToolAnswer. The
 * tools for a single action wrap their arguments as one step and go through runSteps(), which
 * finds the tab and passes it by reference from step to step; browserClick() and browserType() go
 * straight to an element by its ref. The state shared between calls is m_addressBar: while a
 * window has an entry there, typed text and plain keys collect in it instead of reaching the page.
 * Enter turns the entry into a navigation, while Escape, a click or typing into an element drops
 * it.
 */
#include "PageInput.h"

#include "Browsers.h"
#include "Keys.h"
#include "Refusal.h"
#include "Sessions.h"
#include "SystemClipboard.h"

#include <QJsonArray>
#include <QUrl>

namespace corvane::cua {

// The three references are kept, so the objects behind them must outlive this one.
PageInput::PageInput(Browsers& browsers, const Sessions& sessions, Sleeper& sleeper)
    : m_browsers(browsers)
    , m_sessions(sessions)
    , m_sleeper(sleeper)
{
}

QCoro::Task<ToolAnswer> PageInput::browserClick(const JSON& args)
{
    PageAt at = co_await m_browsers.pageByIds(args);
    const QString ref = stringArg(args, QStringLiteral("ref"));
    co_await clickToken(at, ref);
    co_return ok({ { QStringLiteral("effect"), QStringLiteral("clicked") }, { QStringLiteral("ref"), ref } },
        QStringLiteral("Clicked ") + ref);
}

QCoro::Task<ToolAnswer> PageInput::browserType(const JSON& args)
{
    PageAt at = co_await m_browsers.pageByIds(args);
    const QString ref = stringArg(args, QStringLiteral("ref"));
    // The answer carries what the element holds after typing, read back from the page, so a caller
    // can see when the page changed or rejected the text.
    const QString value = co_await typeInto(
        at, ref, stringArg(args, QStringLiteral("text")), args[QStringLiteral("replace")].boolean().value_or(false));
    co_return ok({ { QStringLiteral("effect"), QStringLiteral("typed") }, { QStringLiteral("ref"), ref },
                     { QStringLiteral("value"), value } },
        QStringLiteral("Typed into ") + ref);
}

QCoro::Task<ToolAnswer> PageInput::clipboardWrite(const JSON& args)
{
    // An empty string counts as text here, as the check is on the optional and not on its
    // contents.
    const auto text = args[QStringLiteral("text")].string();
    if (!text)
        throw Refusal(QStringLiteral("bad_arguments"), QStringLiteral("clipboard_write needs text."));
    if (!SystemClipboard::write({ *text, stringArg(args, QStringLiteral("html")) }))
        throw Refusal(QStringLiteral("no_clipboard"), QStringLiteral("This driver runs without a clipboard."));
    co_return ok({ { QStringLiteral("length"), text->size() } },
        QStringLiteral("The text is on the clipboard; cmd+v pastes it."));
}

// Process id 4100 and window 7 give "4100:7", so equal window ids in two browsers stay apart. The
// tabs of one window share the key. It goes through live(), so it throws once the tab is closed.
QString PageInput::windowKey(const PageAt& at) const
{
    return QStringLiteral("%1:%2").arg(at.browser->pid()).arg(at.live()->windowId);
}

// Goes from token to backend node id to the remote object id that Runtime.callFunctionOn needs.
// The token lookup fails after navigate() has emptied the map; the resolve fails when the node has
// left the document. Both come out as stale_ref, since the remedy is the same.
QCoro::Task<QString> PageInput::objectFor(PageAt at, const QString& token)
{
    const auto node = at.live()->nodeOfToken.constFind(token);
    if (node == at.live()->nodeOfToken.cend())
        throw Refusal(QStringLiteral("stale_ref"),
            QStringLiteral("The element %1 is stale or unknown: read the page again.").arg(token));
    try {
        // The iterator is read while the command is being built, before the coroutine suspends. It
        // must not be used after the wait, because the map may have changed by then.
        const QJsonObject resolved = co_await [&] {
            return at.browser->cdp()->call(
                QStringLiteral("DOM.resolveNode"), { { QStringLiteral("backendNodeId"), *node } }, at.session);
        }();
        co_return resolved.value(QStringLiteral("object")).toObject().value(QStringLiteral("objectId")).toString();
    } catch (const CdpError&) {
        throw Refusal(
            QStringLiteral("stale_ref"), QStringLiteral("The element %1 went away: read the page again.").arg(token));
    }
}

QCoro::Task<void> PageInput::clickAt(PageAt at, double x, double y, int clicks)
{
    auto* cdp = at.browser->cdp();
    const auto mouse = [&](const char* type, int count) {
        QJsonObject params{ { QStringLiteral("type"), QString::fromLatin1(type) }, { QStringLiteral("x"), x },
            { QStringLiteral("y"), y } };
        // The comma makes both inserts one statement under the if. A count of 0 stands for a plain
        // move, which has no button and no click count.
        if (count > 0)
            params.insert(QStringLiteral("button"), QStringLiteral("left")),
                params.insert(QStringLiteral("clickCount"), count);
        return cdp->call(QStringLiteral("Input.dispatchMouseEvent"), params, at.session);
    };
    // The move comes first so that the page sees the pointer arrive, with its hover effects,
    // before the press.
    co_await mouse("mouseMoved", 0);
    // A double click is two presses, the second counted as the second: that is what fires dblclick.
    for (int count = 1; count <= clicks; ++count) {
        // For two clicks the sequence is press 1, release 1, press 2, release 2.
        co_await mouse("mousePressed", count);
        co_await mouse("mouseReleased", count);
    }
    // A click in the page takes the focus out of the address bar, so text collected there is
    // dropped and later typing goes to the page.
    m_addressBar.remove(windowKey(at));
}

QCoro::Task<QPointF> PageInput::middleOf(PageAt at, const QString& token)
{
    // Called for its refusals alone; the object id isn't needed here. It makes sure the token is
    // known before the node id is looked up below, where an unknown token would quietly read as 0.
    co_await objectFor(at, token);
    auto* cdp = at.browser->cdp();
    const int node = at.live()->nodeOfToken.value(token);
    try {
        // Scrolling must come before the quads are read, as they are relative to the viewport and
        // change with the scroll position.
        co_await [&] {
            return cdp->call(QStringLiteral("DOM.scrollIntoViewIfNeeded"),
                { { QStringLiteral("backendNodeId"), node } }, at.session);
        }();
    } catch (const CdpError&) {
        throw Refusal(
            QStringLiteral("not_visible"), QStringLiteral("The element %1 isn't shown on the page.").arg(token));
    }
    const QJsonObject quads = co_await [&] {
        return cdp->call(
            QStringLiteral("DOM.getContentQuads"), { { QStringLiteral("backendNodeId"), node } }, at.session);
    }();
    // An element can have several quads, such as a link broken over two lines. The first is used,
    // because the middle of them all could fall outside the element.
    const QJsonArray quad = quads.value(QStringLiteral("quads")).toArray().first().toArray();
    // A quad is four corners, each an x and a y. A missing one reads as an empty array and is
    // refused here.
    if (quad.size() < 8)
        throw Refusal(
            QStringLiteral("not_visible"), QStringLiteral("The element %1 has no place on the page.").arg(token));
    // The mean of the corners, which also holds for a rotated element. Corners (10,20), (110,20),
    // (110,60) and (10,60) give 2.5+27.5+27.5+2.5 = 60 and 5+5+15+15 = 40.
    QPointF middle;
    for (int i = 0; i < 8; i += 2)
        middle += QPointF(quad.at(i).toDouble() / 4, quad.at(i + 1).toDouble() / 4);
    co_return middle;
}

QCoro::Task<void> PageInput::clickToken(PageAt at, const QString& token, int clicks)
{
    const QPointF middle = co_await middleOf(at, token);
    const QString object = co_await objectFor(at, token);
    // A click must land on the element itself, not on whatever covers it.
    const QJsonObject hit = co_await [&] {
        // The topmost element at the point may be the element, something inside it such as an icon
        // in a button, or a label whose control it is. Otherwise the script names what lies there,
        // such as div#overlay, for the message.
        return at.browser->cdp()->call(QStringLiteral("Runtime.callFunctionOn"),
            { { QStringLiteral("objectId"), object },
                { QStringLiteral("functionDeclaration"),
                    QString::fromUtf8(
                        "function(x, y) { const h = document.elementFromPoint(x, y); if (!h) return 'nothing';"
                        " if (h === this || this.contains(h) || h.control === this) return 'ok';"
                        " return h.tagName.toLowerCase() + (h.id ? '#' + h.id : ''); }") },
                { QStringLiteral("arguments"),
                    QJsonArray{ QJsonObject{ { QStringLiteral("value"), middle.x() } },
                        QJsonObject{ { QStringLiteral("value"), middle.y() } } } },
                { QStringLiteral("returnByValue"), true } },
            at.session);
    }();
    // A script that fails leaves this empty, which is refused too: nothing is clicked without a
    // clear "ok".
    const QString covered = hit.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toString();
    if (covered != QStringLiteral("ok"))
        throw Refusal(QStringLiteral("covered"),
            QStringLiteral("A sheet blocks the element %1 (covered by %2); close it first.").arg(token, covered));
    // The order matters, since pressWithoutPointer() already does the click when it returns true.
    // Double clicks skip it because a key press fires no dblclick, and a browser without windows
    // has none to activate.
    if (clicks == 1 && at.browser->hasWindows() && co_await pressWithoutPointer(at, token, object))
        co_return;
    co_await clickAt(at, middle.x(), middle.y(), clicks);
}

QCoro::Task<bool> PageInput::pressWithoutPointer(PageAt at, QString token, QString object)
{
    // A pointer press makes the browser activate its window, which takes the keyboard from
    // whatever the user is working in. A text field is clicked only to put the caret in it, and
    // a button or link takes Enter as its click, with the same trusted click event; so these get
    // the focus and the key instead. Anything else still gets the pointer.
    auto* cdp = at.browser->cdp();
    // Checkboxes, radios, file, color and range inputs are kept out of 'field' because a click
    // changes or opens them instead of placing a caret. A disabled element or a link without an
    // address also goes to the pointer.
    const QJsonObject kind = co_await [&] {
        return cdp->call(QStringLiteral("Runtime.callFunctionOn"),
            { { QStringLiteral("objectId"), object },
                { QStringLiteral("functionDeclaration"),
                    QString::fromUtf8(
                        "function() { const tag = this.tagName.toLowerCase(); const type = (this.type || "
                        "'').toLowerCase();"
                        " const pressed = ['button', 'submit', 'reset', 'image'];"
                        " if (this.disabled) return 'pointer';"
                        " if (tag === 'textarea' || this.isContentEditable || (tag === 'input' && "
                        "!pressed.includes(type)"
                        " && !['checkbox', 'radio', 'file', 'color', 'range'].includes(type))) return 'field';"
                        " if (tag === 'button' || (tag === 'a' && this.href) || (tag === 'input' && "
                        "pressed.includes(type)))"
                        " return 'press'; return 'pointer'; }") },
                { QStringLiteral("returnByValue"), true } },
            at.session);
    }();
    const QString how = kind.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toString();
    // An empty answer from a failed script ends here as well, before anything on the page has
    // changed, so the caller can still use the pointer.
    if (how != QStringLiteral("field") && how != QStringLiteral("press"))
        co_return false;
    // Key events go to whatever has the focus, so this must come before Enter is sent.
    co_await [&] {
        return cdp->call(QStringLiteral("DOM.focus"),
            { { QStringLiteral("backendNodeId"), at.live()->nodeOfToken.value(token) } }, at.session);
    }();
    // The focus is now in the page, so the window's address bar entry ends, as it does after a
    // pointer click.
    m_addressBar.remove(windowKey(at));
    if (how == QStringLiteral("press")) {
        for (const char* type : { "keyDown", "keyUp" }) {
            QJsonObject key{ { QStringLiteral("type"), QString::fromLatin1(type) },
                { QStringLiteral("key"), QStringLiteral("Enter") }, { QStringLiteral("code"), QStringLiteral("Enter") },
                { QStringLiteral("windowsVirtualKeyCode"), 13 } };
            // With text the key down also produces a character, and so a keypress event. The key
            // up has no character to give.
            if (qstrcmp(type, "keyDown") == 0)
                key.insert(QStringLiteral("text"), QStringLiteral("\r"));
            co_await [&] { return cdp->call(QStringLiteral("Input.dispatchKeyEvent"), key, at.session); }();
        }
    }
    co_return true;
}

// The text goes to whatever has the focus, so a caller aiming at an element must focus it first.
// It arrives as inserted text, without key events.
QCoro::Task<void> PageInput::insertText(PageAt at, const QString& text)
{
    const QString key = windowKey(at);
    // Being in the map is what marks the address bar as open; an entry with an empty string is
    // open with nothing typed yet.
    if (m_addressBar.contains(key)) {
        m_addressBar[key] += text;
        co_return;
    }
    if (!text.isEmpty())
        co_await [&] {
            return at.browser->cdp()->call(
                QStringLiteral("Input.insertText"), { { QStringLiteral("text"), text } }, at.session);
        }();
}

// Focuses the element, selects its content when replacing, inserts the text and reads the result
// back. Without `replace` the text goes in at the caret.
QCoro::Task<QString> PageInput::typeInto(PageAt at, const QString& token, const QString& text, bool replace)
{
    const QString object = co_await objectFor(at, token);
    auto* cdp = at.browser->cdp();
    co_await [&] {
        return cdp->call(QStringLiteral("DOM.focus"),
            { { QStringLiteral("backendNodeId"), at.live()->nodeOfToken.value(token) } }, at.session);
    }();
    // Must happen before insertText(), which would otherwise add the text to the address bar and
    // leave the element untouched.
    m_addressBar.remove(windowKey(at));
    // Runs a function in the page with the element as `this` and returns its result by value.
    const auto call = [&](const QString& function) {
        return cdp->call(QStringLiteral("Runtime.callFunctionOn"),
            { { QStringLiteral("objectId"), object }, { QStringLiteral("functionDeclaration"), function },
                { QStringLiteral("returnByValue"), true } },
            at.session);
    };
    // Does two jobs in one script: it tells the kind of element and, for `replace`, selects the
    // content so that the insertion overwrites it. Inputs and textareas have select(); other
    // elements get a range over their contents.
    const QJsonObject kind = co_await [&] {
        return call(
            QString::fromUtf8("function() { if (this.select) { %1 return 'field'; } %2 return this.isContentEditable ? "
                              "'rich' : 'other'; }")
                .arg(replace ? QStringLiteral("this.select();") : QString(),
                    replace ? QString::fromUtf8("const r = document.createRange(); r.selectNodeContents(this);"
                                                " const s = getSelection(); s.removeAllRanges(); s.addRange(r);")
                            : QString()));
    }();
    const bool rich = kind.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toString()
        == QStringLiteral("rich");
    // insertText() sends nothing for an empty string, so clearing needs a Delete key on the
    // selection made above. Empty text without `replace` leaves the element as it is.
    if (text.isEmpty() && replace) {
        co_await [&] {
            return cdp->call(QStringLiteral("Input.dispatchKeyEvent"),
                { { QStringLiteral("type"), QStringLiteral("rawKeyDown") },
                    { QStringLiteral("key"), QStringLiteral("Delete") },
                    { QStringLiteral("code"), QStringLiteral("Delete") },
                    { QStringLiteral("windowsVirtualKeyCode"), 46 } },
                at.session);
        }();
    } else if (rich) {
        // A rich editor takes each line as a paragraph of its own.
        const QStringList lines = text.split(QLatin1Char('\n'));
        // "a\nb" becomes "a", Enter, "b". An empty line inserts nothing but still gets its Enter,
        // so "a\n\nb" sends two in a row.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                co_await [&] {
                    return cdp->call(QStringLiteral("Input.dispatchKeyEvent"),
                        { { QStringLiteral("type"), QStringLiteral("keyDown") },
                            { QStringLiteral("key"), QStringLiteral("Enter") },
                            { QStringLiteral("code"), QStringLiteral("Enter") },
                            { QStringLiteral("windowsVirtualKeyCode"), 13 },
                            { QStringLiteral("text"), QStringLiteral("\r") } },
                        at.session);
                }();
            co_await insertText(at, lines.at(i));
        }
    } else {
        // Other elements take the text in one piece, line breaks included.
        co_await insertText(at, text);
    }
    const QJsonObject value
        = co_await [&] { return call(QStringLiteral("function() { return this.value ?? this.innerText; }")); }();
    co_return value.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toString();
}

// Handles a key in stages: browser shortcuts first, then an open address bar, and what is left
// goes to the page as a key down and key up. `at` is a reference because Ctrl+T moves the caller
// to the new tab.
QCoro::Task<void> PageInput::keys(PageAt& at, const QStringList& names)
{
    int modifiers = 0;
    std::optional<Key> key;
    // Modifiers may stand anywhere in the list and add up. If several other keys are named, the
    // last one counts.
    for (const QString& name : names) {
        if (const auto bit = modifierBit(name))
            modifiers |= *bit;
        else if (!(key = keyNamed(name)))
            throw Refusal(QStringLiteral("bad_key"), QStringLiteral("Unknown key: ") + name);
    }
    if (!key)
        throw Refusal(QStringLiteral("bad_key"), QStringLiteral("A hotkey needs a key besides its modifiers."));
    const QString letter = key->key.toLower();
    // Taken now because windowKey() needs a live tab, and Ctrl+W below closes it before the entry
    // is removed.
    const QString bar = windowKey(at);
    // An exact match: with Shift or Alt held as well, the combination goes to the page.
    if (modifiers == ctrlBit) {
        // Shortcuts that belong to the browser's own window rather than to the page.
        if (letter == QStringLiteral("t")) {
            Page* tab = co_await [&] { return at.browser->newTab(at.live()->windowId, {}); }();
            const QString session = co_await at.browser->session(tab);
            // The new tab has its own session and target, so the whole PageAt is replaced. Later
            // steps of the same run then work on this tab.
            at = PageAt{ at.browser, tab, session };
            // A new tab starts with its address bar open, so text typed next is taken as an
            // address.
            m_addressBar.insert(windowKey(at), QString());
            co_return;
        }
        if (letter == QStringLiteral("w")) {
            co_await at.browser->closeTab(at.live());
            m_addressBar.remove(bar);
            co_return;
        }
        if (letter == QStringLiteral("l")) {
            // Inserting over an existing entry empties it, so the next text replaces the address
            // instead of adding to it.
            m_addressBar.insert(bar, QString());
            co_return;
        }
        if (letter == QStringLiteral("r")) {
            // Returns when the command is answered; unlike navigate(), it doesn't wait for the
            // load.
            co_await [&] { return at.browser->cdp()->call(QStringLiteral("Page.reload"), {}, at.session); }();
            co_return;
        }
        if (letter == QStringLiteral("v")) {
            if (m_addressBar.contains(bar)) {
                m_addressBar[bar] += SystemClipboard::read().text;
                co_return;
            }
            // The browser's own paste takes the clipboard into the page, as the user's Ctrl+V
            // would; a headless browser gets the desktop's clipboard copied into its own first.
            bool pastable = at.browser->sharesSystemClipboard();
            // On success the code goes on to the key event below, which carries the paste command.
            if (!pastable)
                pastable = co_await SystemClipboard::fillBrowserClipboard(at, SystemClipboard::read());
            if (!pastable) {
                // The fallback inserts the plain text alone, so formatting held as HTML is lost.
                co_await insertText(at, SystemClipboard::read().text);
                co_return;
            }
        }
    }
    if (m_addressBar.contains(bar) && modifiers == 0) {
        if (key->key == QStringLiteral("Enter")) {
            // take() closes the address bar before the load starts, so it stays closed even if
            // navigate() refuses the address.
            const QString typed = m_addressBar.take(bar).trimmed();
            // A bare host name gets the http scheme here. Text that makes no address, or a local
            // file path, is refused by navigate().
            QUrl url = QUrl::fromUserInput(typed);
            co_await navigate(at, url.toString(), m_sleeper);
            co_return;
        }
        if (key->key == QStringLiteral("Escape")) {
            m_addressBar.remove(bar);
            co_return;
        }
        if (key->key == QStringLiteral("Backspace")) {
            // On an empty entry this does nothing, and the address bar stays open.
            m_addressBar[bar].chop(1);
            co_return;
        }
        // Keys without text, such as the arrows, and Tab fall through to the page.
        if (!key->text.isEmpty() && key->text != QStringLiteral("\t")) {
            m_addressBar[bar] += key->text;
            co_return;
        }
    }
    QJsonArray commands;
    if (modifiers == ctrlBit) {
        static const QHash<QString, QString> editing{ { QStringLiteral("a"), QStringLiteral("selectAll") },
            { QStringLiteral("c"), QStringLiteral("copy") }, { QStringLiteral("x"), QStringLiteral("cut") },
            { QStringLiteral("v"), QStringLiteral("paste") }, { QStringLiteral("z"), QStringLiteral("undo") } };
        // The command tells the browser which editing action to carry out along with the key.
        // Ctrl+V gets here when the paste wasn't already handled above.
        if (editing.contains(letter))
            commands.append(editing.value(letter));
    }
    // Ctrl, Alt or Meta make the key a shortcut, which is sent raw and without text. Shift alone
    // still types.
    const bool typesText = !key->text.isEmpty() && (modifiers & (ctrlBit | altBit | metaBit)) == 0;
    // Shift with "a" sends key "A" and text "A" as a keyDown. Names longer than one character keep
    // their case, so Shift+Enter stays "Enter".
    QJsonObject down{ { QStringLiteral("type"), typesText ? QStringLiteral("keyDown") : QStringLiteral("rawKeyDown") },
        { QStringLiteral("modifiers"), modifiers },
        { QStringLiteral("key"), (modifiers & shiftBit) && key->key.size() == 1 ? key->key.toUpper() : key->key },
        { QStringLiteral("code"), key->code }, { QStringLiteral("windowsVirtualKeyCode"), key->keyCode } };
    if (typesText)
        down.insert(QStringLiteral("text"), (modifiers & shiftBit) ? key->text.toUpper() : key->text);
    if (!commands.isEmpty())
        down.insert(QStringLiteral("commands"), commands);
    co_await at.browser->cdp()->call(QStringLiteral("Input.dispatchKeyEvent"), down, at.session);
    // Repeats the key and modifiers of the key down, so the page sees a matching pair.
    QJsonObject up{ { QStringLiteral("type"), QStringLiteral("keyUp") }, { QStringLiteral("modifiers"), modifiers },
        { QStringLiteral("key"), down.value(QStringLiteral("key")) }, { QStringLiteral("code"), key->code },
        { QStringLiteral("windowsVirtualKeyCode"), key->keyCode } };
    co_await at.browser->cdp()->call(QStringLiteral("Input.dispatchKeyEvent"), up, at.session);
}

QCoro::Task<void> PageInput::scroll(PageAt at, const JSON& step)
{
    const auto token = step[QStringLiteral("element_token")].string();
    std::optional<QPointF> over;
    if (token) {
        // By element: it is brought into view, and a direction given as well scrolls whatever
        // scrolls under it (a pane of its own, or the page).
        over = co_await middleOf(at, *token);
        // Without a direction, bringing the element into view was the whole step. The "down"
        // default further on therefore applies to steps without an element.
        if (!step[QStringLiteral("direction")].string())
            co_return;
    }
    const QJsonObject geo = co_await geometry(at);
    const QJsonObject bounds = geo.value(QStringLiteral("window_bounds")).toObject();
    const double scale = geo.value(QStringLiteral("scale")).toDouble(1.0);
    // A given x is in screenshot pixels and is divided by the scale: 600 at scale 2 is page pixel
    // 300. Without one, a width of 1200 gives 1200 * 2 / 2 / 2 = 600, the middle. An element's
    // point is in page pixels already and isn't divided.
    const double x = over
        ? over->x()
        : step[QStringLiteral("x")].number().value_or(bounds.value(QStringLiteral("w")).toDouble() * scale / 2) / scale;
    const double y = over
        ? over->y()
        : step[QStringLiteral("y")].number().value_or(bounds.value(QStringLiteral("h")).toDouble() * scale / 2) / scale;
    // Limited to 0 through 50, so a negative amount scrolls nothing instead of turning the
    // direction round.
    const double amount = qBound(0.0, step[QStringLiteral("amount")].number().value_or(3), 50.0);
    const QString direction = step[QStringLiteral("direction")].string().value_or(QStringLiteral("down"));
    // A page is nine tenths of the viewport, so a strip of the old view stays visible. At a height
    // of 800 an amount of 3 scrolls 2160 pixels by page, or 300 otherwise.
    const double unit = step[QStringLiteral("by")].string() == QStringLiteral("page")
        ? bounds.value(QStringLiteral("h")).toDouble() * 0.9
        : 100.0;
    const double distance = amount * unit;
    double dx = 0;
    double dy = 0;
    if (direction == QStringLiteral("down"))
        dy = distance;
    else if (direction == QStringLiteral("up"))
        dy = -distance;
    else if (direction == QStringLiteral("right"))
        dx = distance;
    else if (direction == QStringLiteral("left"))
        dx = -distance;
    else
        throw Refusal(QStringLiteral("bad_arguments"), QStringLiteral("A scroll goes up, down, left or right."));
    co_await [&] {
        return at.browser->cdp()->call(QStringLiteral("Input.dispatchMouseEvent"),
            { { QStringLiteral("type"), QStringLiteral("mouseWheel") }, { QStringLiteral("x"), x },
                { QStringLiteral("y"), y }, { QStringLiteral("deltaX"), dx }, { QStringLiteral("deltaY"), dy } },
            at.session);
    }();
    // Gives the page a moment to scroll before the next step acts on positions in it.
    co_await m_sleeper.sleep(std::chrono::milliseconds(150));
}

// The first member found decides, in the order tested here; a step with both click and
// double_click clicks once.
QCoro::Task<void> PageInput::runStep(PageAt& at, const JSON& step)
{
    const JSON* click = step.member(QStringLiteral("click"));
    const JSON* doubleClick = step.member(QStringLiteral("double_click"));
    if (click || doubleClick) {
        const JSON& where = click ? *click : *doubleClick;
        const int clicks = click ? 1 : 2;
        // A token wins over coordinates given with it.
        if (const auto token = where[QStringLiteral("element_token")].string()) {
            co_await clickToken(at, *token, clicks);
            co_return;
        }
        const auto x = where[QStringLiteral("x")].number();
        const auto y = where[QStringLiteral("y")].number();
        if (!x || !y)
            throw Refusal(
                QStringLiteral("bad_arguments"), QStringLiteral("A click needs an element_token or x and y."));
        // Coordinates come from a screenshot, so they are scaled to page pixels: 300 at scale 1.5
        // becomes 200.
        const double scale = (co_await geometry(at)).value(QStringLiteral("scale")).toDouble(1.0);
        // A click by position goes straight to the pointer, without the check for covering
        // elements or the keyboard route that clickToken() uses.
        co_await clickAt(at, *x / scale, *y / scale, clicks);
        co_return;
    }
    if (const JSON* hotkey = step.member(QStringLiteral("hotkey"))) {
        // A missing list leaves no names, which keys() refuses for lack of a key.
        QStringList names;
        if (const auto* list = (*hotkey)[QStringLiteral("keys")].arrayValue())
            for (const JSON& name : *list)
                names.append(name.string().value_or(QString()));
        co_await keys(at, names);
        co_return;
    }
    if (const JSON* press = step.member(QStringLiteral("press_key"))) {
        // A single name takes the same path as a hotkey, so a modifier on its own is refused.
        const QStringList names{ (*press)[QStringLiteral("key")].string().value_or(QString()) };
        co_await keys(at, names);
        co_return;
    }
    if (const JSON* scrollStep = step.member(QStringLiteral("scroll"))) {
        co_await scroll(at, *scrollStep);
        co_return;
    }
    if (const JSON* type = step.member(QStringLiteral("type_text"))) {
        // Goes into the address bar when one is open, otherwise to whatever has the focus.
        co_await insertText(at, (*type)[QStringLiteral("text")].string().value_or(QString()));
        co_return;
    }
    if (const JSON* wait = step.member(QStringLiteral("wait"))) {
        // Half a second by default and at most ten, so one step can't hold up the run for long.
        co_await m_sleeper.sleep(std::chrono::milliseconds(
            qBound<qint64>(0, (*wait)[QStringLiteral("ms")].integer().value_or(500), qint64(10000))));
        co_return;
    }
    throw Refusal(QStringLiteral("bad_step"),
        QStringLiteral("Unknown step; use click, double_click, hotkey, press_key, scroll, type_text or wait."));
}

// Runs the steps in order and stops at the first that fails, without undoing those before it.
// Refusals before the loop are thrown to the caller; errors from a step become an error answer. An
// empty array succeeds with 0 steps.
QCoro::Task<ToolAnswer> PageInput::runSteps(const JSON& args)
{
    m_sessions.check(args);
    PageAt at = co_await m_browsers.pageOfWindow(args);
    const JSON::Array* steps = args[QStringLiteral("steps")].arrayValue();
    if (!steps)
        throw Refusal(QStringLiteral("bad_arguments"), QStringLiteral("run_steps needs a steps array."));
    int done = 0;
    for (const JSON& step : *steps) {
        try {
            co_await runStep(at, step);
        } catch (const Error& error) {
            // `done` counts finished steps, so a failure in the third reads "Step 3 failed" with
            // steps_done 2.
            const QString text = QStringLiteral("Step %1 failed: %2").arg(done + 1).arg(error.errorDescription());
            // Returned rather than thrown, so the caller learns how far the run got and can go on
            // from there.
            co_return ToolAnswer{ { { QStringLiteral("status"), QStringLiteral("error") },
                                      { QStringLiteral("ok"), false }, { QStringLiteral("steps_done"), done },
                                      { QStringLiteral("message"), text },
                                      { QStringLiteral("error"), QJsonObject{ { QStringLiteral("hint"), text } } } },
                text, {}, true };
        }
        ++done;
    }
    co_return ToolAnswer{ { { QStringLiteral("status"), QStringLiteral("ok") }, { QStringLiteral("ok"), true },
                              { QStringLiteral("steps_done"), done } },
        QStringLiteral("%1 steps done.").arg(done), {}, false };
}

// For kind "hotkey", { pid, window_id, keys } becomes { pid, window_id, steps: [{ hotkey: { keys }
// }] }, so a single tool gets the same checks and error answers as a run of steps.
QCoro::Task<ToolAnswer> PageInput::oneStep(QString kind, JSON args)
{
    // The window and its binding address the call; everything else describes the step.
    static const QStringList addressing{ QStringLiteral("pid"), QStringLiteral("window_id"), QStringLiteral("tab_id"),
        QStringLiteral("session") };
    JSON call(JSON::Object{});
    JSON body(JSON::Object{});
    // Arguments that aren't an object leave both parts empty.
    if (const JSON::Object* members = args.objectValue())
        for (const auto& [key, value] : *members)
            (addressing.contains(key) ? call : body).insert(key, value);
    JSON step(JSON::Object{});
    step.insert(kind, std::move(body));
    call.insert(QStringLiteral("steps"), JSON(JSON::Array{ std::move(step) }));
    // Awaited here, not just returned: runSteps() takes a reference, and `call` lives in this
    // coroutine until the run ends.
    co_return co_await runSteps(call);
}

QCoro::Task<ToolAnswer> PageInput::hotkey(const JSON& args)
{
    // Not a coroutine itself. oneStep() takes its arguments by value, so its task owns a copy and
    // doesn't depend on the caller's `args` staying alive. The wrappers below work the same way.
    return oneStep(QStringLiteral("hotkey"), args);
}

QCoro::Task<ToolAnswer> PageInput::pressKey(const JSON& args)
{
    return oneStep(QStringLiteral("press_key"), args);
}

QCoro::Task<ToolAnswer> PageInput::typeText(const JSON& args)
{
    return oneStep(QStringLiteral("type_text"), args);
}

QCoro::Task<ToolAnswer> PageInput::click(const JSON& args)
{
    return oneStep(QStringLiteral("click"), args);
}

QCoro::Task<ToolAnswer> PageInput::doubleClick(const JSON& args)
{
    // Two clicks go by the pointer even on a button or field, since the keyboard route is for
    // single clicks.
    return oneStep(QStringLiteral("double_click"), args);
}

QCoro::Task<ToolAnswer> PageInput::scrollTool(const JSON& args)
{
    return oneStep(QStringLiteral("scroll"), args);
}

} // namespace corvane::cua
