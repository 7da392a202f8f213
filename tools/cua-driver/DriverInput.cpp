// Input: clicks, typing, keys and scrolling through the DevTools Input domain, and the few
// browser commands (new tab, close tab, address bar, reload) that key presses stand for.
#include "Driver.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QTimer>
#include <QUrl>

namespace corvane::cua {

using namespace Qt::StringLiterals;

namespace {

// Waits without blocking the thread: the event loop keeps running, so DevTools answers and other
// calls are still handled meanwhile. The timer lives in the coroutine's frame until it fires.
QCoro::Task<void> sleepMs(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// `name` is what a caller may write; the other fields are what the DevTools key event carries. An
// empty `text` marks a key that types nothing.
struct KeyDef {
    const char* name;
    const char* key;
    const char* code;
    int keyCode;
    const char* text;
};

// Names here must be lower case without "_" or "-", because keyNamed strips those from the input
// before it compares.
constexpr KeyDef namedKeys[] = {
    {"return", "Enter", "Enter", 13, "\r"}, {"enter", "Enter", "Enter", 13, "\r"}, {"tab", "Tab", "Tab", 9, "\t"},
    {"escape", "Escape", "Escape", 27, ""}, {"esc", "Escape", "Escape", 27, ""}, {"space", " ", "Space", 32, " "},
    {"backspace", "Backspace", "Backspace", 8, ""}, {"delete", "Delete", "Delete", 46, ""},
    {"up", "ArrowUp", "ArrowUp", 38, ""}, {"down", "ArrowDown", "ArrowDown", 40, ""},
    {"left", "ArrowLeft", "ArrowLeft", 37, ""}, {"right", "ArrowRight", "ArrowRight", 39, ""},
    {"pageup", "PageUp", "PageUp", 33, ""}, {"pagedown", "PageDown", "PageDown", 34, ""},
    {"home", "Home", "Home", 36, ""}, {"end", "End", "End", 35, ""},
};

// A key ready to send. keyCode stays 0 and code empty for a character that has no entry of its
// own.
struct Key {
    QString key;
    QString code;
    int keyCode = 0;
    QString text;
};

// Tries the named keys, then F1 to F12, then a single character, and returns none for the rest.
// "Page_Down" and "page-down" both become "pagedown"; "ArrowUp" is found as well, through the
// DevTools name of the key.
std::optional<Key> keyNamed(const QString& raw)
{
    const QString name = raw.toLower().remove(QLatin1Char('_')).remove(QLatin1Char('-'));
    for (const KeyDef& def : namedKeys)
        if (name == QLatin1String(def.name) || name == QString::fromLatin1(def.key).toLower())
            return Key{QString::fromLatin1(def.key), QString::fromLatin1(def.code), def.keyCode, QString::fromLatin1(def.text)};
    // "f5" gives 111 + 5 = 116. "f13" has a fitting length but fails the range, and being longer
    // than one character it ends up as none. A lone "f" is too short for this branch and is taken
    // as a letter below.
    if (name.size() >= 2 && name.size() <= 3 && name.startsWith(u'f')) {
        bool isNumber = false;
        const int n = name.mid(1).toInt(&isNumber);
        if (isNumber && n >= 1 && n <= 12)
            return Key{name.toUpper(), name.toUpper(), 111 + n, {}};
    }
    // Works on `raw`, not `name`: the case of a letter must survive, and "-" and "_" are
    // themselves valid keys that `name` has already lost. The size counts UTF-16 units, so a
    // character that takes two, like most emoji, is no key.
    if (raw.size() == 1) {
        const QChar c = raw.at(0);
        // The code and key code ignore case while the text keeps it: "a" and "A" both give KeyA
        // and 65, but type what was written.
        if (c.isLetter() && c.unicode() < 128)
            return Key{raw, u"Key"_s + c.toUpper(), c.toUpper().unicode(), raw};
        if (c.isDigit())
            return Key{raw, u"Digit"_s + c, c.unicode(), raw};
        // Punctuation and non-ASCII letters are still typed through their text, with no physical
        // key claimed.
        return Key{raw, {}, 0, raw};
    }
    return std::nullopt;
}

// DevTools modifier bits.
constexpr int altBit = 1;
constexpr int ctrlBit = 2;
constexpr int metaBit = 4;
constexpr int shiftBit = 8;

// None means the name is no modifier, and keys() then tries it as an ordinary key.
std::optional<int> modifierBit(const QString& name)
{
    const QString n = name.toLower();
    // "cmd" is the macOS name of the shortcut key; on Linux shortcuts use Ctrl.
    if (n == u"cmd"_s || n == u"command"_s || n == u"ctrl"_s || n == u"control"_s)
        return ctrlBit;
    if (n == u"alt"_s || n == u"option"_s || n == u"opt"_s)
        return altBit;
    if (n == u"shift"_s)
        return shiftBit;
    if (n == u"meta"_s || n == u"super"_s || n == u"win"_s)
        return metaBit;
    return std::nullopt;
}

} // namespace

// Names a window in m_addressBar, for example "4120:7" for window 7 of process 4120. The state
// belongs to the window rather than the tab, and the pid keeps windows of two browsers apart.
QString Driver::windowKey(const PageAt& at) const
{
    return u"%1:%2"_s.arg(at.browser->pid()).arg(at.live()->windowId);
}

// Finds the page object behind an element token of the last snapshot and returns its DevTools
// object id, for calling functions on it. A token that isn't in the page's table and a node that
// can't be resolved any more both end as stale_ref, which tells the client to take a new snapshot.
QCoro::Task<QString> Driver::objectFor(PageAt at, const QString& token)
{
    const auto node = at.live()->nodeOfToken.constFind(token);
    if (node == at.live()->nodeOfToken.cend())
        throw Refusal(u"stale_ref"_s,
            u"The element %1 is stale or unknown: read the page again."_s.arg(token));
    try {
        const QJsonObject resolved = co_await [&] { return at.browser->cdp()->call(u"DOM.resolveNode"_s,
            {{u"backendNodeId"_s, *node}}, at.session); }();
        co_return resolved.value(u"object"_s).toObject().value(u"objectId"_s).toString();
    } catch (const CdpError&) {
        throw Refusal(u"stale_ref"_s, u"The element %1 went away: read the page again."_s.arg(token));
    }
}

// Clicks at a position in CSS pixels of the page; callers that hold screenshot pixels divide by
// the scale first. Each event is awaited before the next is sent, so the page sees move, press and
// release in that order.
QCoro::Task<void> Driver::clickAt(PageAt at, double x, double y)
{
    auto* cdp = at.browser->cdp();
    const auto mouse = [&](const char* type, int clicks) {
        QJsonObject params{{u"type"_s, QString::fromLatin1(type)}, {u"x"_s, x}, {u"y"_s, y}};
        // A plain move passes 0 clicks and so carries no button.
        if (clicks > 0)
            params.insert(u"button"_s, u"left"_s), params.insert(u"clickCount"_s, clicks);
        return cdp->call(u"Input.dispatchMouseEvent"_s, params, at.session);
    };
    co_await mouse("mouseMoved", 0);
    co_await mouse("mousePressed", 1);
    co_await mouse("mouseReleased", 1);
    // A click in the page takes the focus away from the address bar. Without this, text typed next
    // would still be collected for the bar instead of reaching the page.
    m_addressBar.remove(windowKey(at));
}

// Clicks the middle of an element. The order matters: scrolling moves the element, so its place is
// measured afterwards, and the check for something covering it uses that same point.
QCoro::Task<void> Driver::clickToken(PageAt at, const QString& token)
{
    const QString object = co_await objectFor(at, token);
    auto* cdp = at.browser->cdp();
    const int node = at.live()->nodeOfToken.value(token);
    try {
        co_await [&] { return cdp->call(u"DOM.scrollIntoViewIfNeeded"_s, {{u"backendNodeId"_s, node}}, at.session); }();
    } catch (const CdpError&) {
        throw Refusal(u"not_visible"_s, u"The element %1 isn't shown on the page."_s.arg(token));
    }
    const QJsonObject quads = co_await [&] { return cdp->call(u"DOM.getContentQuads"_s, {{u"backendNodeId"_s, node}}, at.session); }();
    const QJsonArray quad = quads.value(u"quads"_s).toArray().first().toArray();
    // A quad is four corners as eight numbers, x and y in turn. An element without a box gives no
    // quad, which arrives here as an empty array.
    if (quad.size() < 8)
        throw Refusal(u"not_visible"_s, u"The element %1 has no place on the page."_s.arg(token));
    // The average of the corners is the middle, also for a rotated element. Corners (10,20),
    // (110,20), (110,60), (10,60) give x = 240 / 4 = 60 and y = 160 / 4 = 40.
    double x = 0;
    double y = 0;
    for (int i = 0; i < 8; i += 2)
        x += quad.at(i).toDouble() / 4, y += quad.at(i + 1).toDouble() / 4;
    // A click must land on the element itself, not on whatever covers it.
    const QJsonObject hit = co_await [&] { return cdp->call(u"Runtime.callFunctionOn"_s,
        {{u"objectId"_s, object},
            {u"functionDeclaration"_s,
                QString::fromUtf8("function(x, y) { const h = document.elementFromPoint(x, y); if (!h) return 'nothing';"
                               " if (h === this || this.contains(h) || h.control === this) return 'ok';"
                               " return h.tagName.toLowerCase() + (h.id ? '#' + h.id : ''); }")},
            {u"arguments"_s, QJsonArray{QJsonObject{{u"value"_s, x}}, QJsonObject{{u"value"_s, y}}}},
            {u"returnByValue"_s, true}},
        at.session); }();
    // "ok" means that the topmost element at the point is the target, lies inside it, or is a
    // label whose control is the target. "nothing" means no element was found at the point;
    // otherwise the answer names the one in the way, like "div#banner". A script that fails
    // returns no string, and the empty text is refused as well.
    const QString covered = hit.value(u"result"_s).toObject().value(u"value"_s).toString();
    if (covered != u"ok"_s)
        throw Refusal(u"covered"_s,
            u"A sheet blocks the element %1 (covered by %2); close it first."_s.arg(token, covered));
    co_await clickAt(at, x, y);
}

// Sends text to where the keyboard focus is taken to be: the window's address bar while it has an
// entry in m_addressBar, otherwise the focused field of the page. An entry holding an empty string
// still counts as an open bar, hence contains() rather than a look at the text.
QCoro::Task<void> Driver::insertText(PageAt at, const QString& text)
{
    const QString key = windowKey(at);
    if (m_addressBar.contains(key)) {
        m_addressBar[key] += text;
        co_return;
    }
    if (!text.isEmpty())
        co_await [&] { return at.browser->cdp()->call(u"Input.insertText"_s, {{u"text"_s, text}}, at.session); }();
}

// Focuses the element, types into it, and returns what it holds afterwards as read back from the
// page, which can differ from `text` when the page reformats or rejects input.
QCoro::Task<QString> Driver::typeInto(PageAt at, const QString& token, const QString& text, bool replace)
{
    const QString object = co_await objectFor(at, token);
    auto* cdp = at.browser->cdp();
    co_await [&] { return cdp->call(u"DOM.focus"_s, {{u"backendNodeId"_s, at.live()->nodeOfToken.value(token)}}, at.session); }();
    // Must come before any insertText below, which would otherwise add the text to an open address
    // bar.
    m_addressBar.remove(windowKey(at));
    const auto call = [&](const QString& function) {
        return cdp->call(u"Runtime.callFunctionOn"_s,
            {{u"objectId"_s, object}, {u"functionDeclaration"_s, function},
                {u"returnByValue"_s, true}},
            at.session);
    };
    // Finds out what sort of element this is and, with `replace`, selects its content in the same
    // call, so that the text typed next overwrites it. Inputs and text areas have select(); an
    // editable element needs a range over its contents instead.
    const QJsonObject kind = co_await [&] { return call(QString::fromUtf8(
        "function() { if (this.select) { %1 return 'field'; } %2 return this.isContentEditable ? 'rich' : 'other'; }")
            .arg(replace ? u"this.select();"_s : QString(),
                replace ? QString::fromUtf8("const r = document.createRange(); r.selectNodeContents(this);"
                                         " const s = getSelection(); s.removeAllRanges(); s.addRange(r);")
                        : QString())); }();
    const bool rich = kind.value(u"result"_s).toObject().value(u"value"_s).toString() == u"rich"_s;
    // Inserting empty text does nothing, so clearing a field takes a Delete key on the selection
    // just made.
    if (text.isEmpty() && replace) {
        co_await [&] { return cdp->call(u"Input.dispatchKeyEvent"_s,
            {{u"type"_s, u"rawKeyDown"_s}, {u"key"_s, u"Delete"_s},
                {u"code"_s, u"Delete"_s}, {u"windowsVirtualKeyCode"_s, 46}},
            at.session); }();
    } else if (rich) {
        // A rich editor takes each line as a paragraph of its own.
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Enter goes between the lines, not after the last: "a\n\nb" becomes a, Enter, Enter, b.
        // Text without a line break is a single line and sends no Enter.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                co_await [&] { return cdp->call(u"Input.dispatchKeyEvent"_s,
                    {{u"type"_s, u"keyDown"_s}, {u"key"_s, u"Enter"_s},
                        {u"code"_s, u"Enter"_s}, {u"windowsVirtualKeyCode"_s, 13},
                        {u"text"_s, u"\r"_s}},
                    at.session); }();
            co_await insertText(at, lines.at(i));
        }
    } else {
        co_await insertText(at, text);
    }
    // Form fields answer with their value; elements that have none, such as rich editors, with
    // their visible text.
    const QJsonObject value = co_await [&] { return call(u"function() { return this.value ?? this.innerText; }"_s); }();
    co_return value.value(u"result"_s).toObject().value(u"value"_s).toString();
}

// Presses one key with any modifiers. The choices are tried in order: shortcuts of the browser's
// window, text waiting from clipboard_write, the open address bar, and last a key event to the
// page. `at` is a reference because Ctrl+T points it at the new tab, where the caller's next steps
// must go.
QCoro::Task<void> Driver::keys(PageAt& at, const QStringList& names)
{
    int modifiers = 0;
    std::optional<Key> key;
    for (const QString& name : names) {
        // Modifiers add up as bits: ctrl and shift give 2 | 8 = 10. With several ordinary keys in
        // the list, the last one counts.
        if (const auto bit = modifierBit(name))
            modifiers |= *bit;
        else if (!(key = keyNamed(name)))
            throw Refusal(u"bad_key"_s, u"Unknown key: "_s + name);
    }
    if (!key)
        throw Refusal(u"bad_key"_s, u"A hotkey needs a key besides its modifiers."_s);
    const QString letter = key->key.toLower();
    const QString bar = windowKey(at);
    // An exact comparison, so Ctrl+Shift+T (10) is not taken for Ctrl+T (2) and goes on to the
    // page.
    if (modifiers == ctrlBit) {
        // Shortcuts that belong to the browser's own window rather than to the page.
        if (letter == u"t"_s) {
            Page* tab = co_await [&] { return at.browser->newTab(at.live()->windowId, {}); }();
            const QString session = co_await at.browser->session(tab);
            at = PageAt{at.browser, tab, session};
            // A new tab starts with the keyboard in an empty address bar, so typing an address and
            // Enter right after Ctrl+T works. The key is built from the updated `at`, the new
            // tab's window.
            m_addressBar.insert(windowKey(at), QString());
            co_return;
        }
        if (letter == u"w"_s) {
            co_await at.browser->closeTab(at.live());
            // Uses the key built before the tab closed, so the closed tab needn't be asked for its
            // window.
            m_addressBar.remove(bar);
            co_return;
        }
        if (letter == u"l"_s) {
            // Replaces an entry that is already there: a second Ctrl+L starts again with an empty
            // bar.
            m_addressBar.insert(bar, QString());
            co_return;
        }
        if (letter == u"r"_s) {
            co_await [&] { return at.browser->cdp()->call(u"Page.reload"_s, {}, at.session); }();
            co_return;
        }
        if (letter == u"v"_s && !m_clipboard.isNull()) {
            // Text from clipboard_write wins for a while; the browser's own clipboard otherwise.
            const bool fresh = m_clipboardAt.secsTo(QDateTime::currentDateTimeUtc()) < 300;
            // Takes the text out whether or not it is still fresh, so it is pasted at most once.
            // Set 240 seconds ago, it is inserted; set 360 seconds ago, it is dropped and the key
            // goes on below as an ordinary paste.
            const QString text = std::exchange(m_clipboard, QString());
            if (fresh) {
                co_await insertText(at, text);
                co_return;
            }
        }
    }
    if (m_addressBar.contains(bar) && modifiers == 0) {
        if (key->key == u"Enter"_s) {
            // Taken out before the page loads, so the bar is closed even when the navigation
            // fails.
            const QString typed = m_addressBar.take(bar).trimmed();
            // Completes what a user would type: "example.com" becomes an http address.
            QUrl url = QUrl::fromUserInput(typed);
            co_await navigate(at, url.toString());
            co_return;
        }
        if (key->key == u"Escape"_s) {
            m_addressBar.remove(bar);
            co_return;
        }
        if (key->key == u"Backspace"_s) {
            m_addressBar[bar].chop(1);
            co_return;
        }
        // Enter has returned above, so what is left here is a printable character or a space.
        if (!key->text.isEmpty() && key->text != u"\t"_s) {
            m_addressBar[bar] += key->text;
            co_return;
        }
    }
    QJsonArray commands;
    if (modifiers == ctrlBit) {
        // The editing command travels inside the key event and tells the browser which edit
        // belongs to the shortcut.
        static const QHash<QString, QString> editing{{u"a"_s, u"selectAll"_s},
            {u"c"_s, u"copy"_s}, {u"x"_s, u"cut"_s},
            {u"v"_s, u"paste"_s}, {u"z"_s, u"undo"_s}};
        if (editing.contains(letter))
            commands.append(editing.value(letter));
    }
    // Shift still types, but with Ctrl, Alt or Meta the key must carry no text, or Ctrl+A would
    // also type an "a". Shift and "a" give a keyDown with key and text "A"; Ctrl and "a" give a
    // rawKeyDown without text.
    const bool typesText = !key->text.isEmpty() && (modifiers & (ctrlBit | altBit | metaBit)) == 0;
    QJsonObject down{{u"type"_s, typesText ? u"keyDown"_s : u"rawKeyDown"_s},
        {u"modifiers"_s, modifiers}, {u"key"_s, (modifiers & shiftBit) && key->key.size() == 1 ? key->key.toUpper() : key->key},
        {u"code"_s, key->code}, {u"windowsVirtualKeyCode"_s, key->keyCode}};
    if (typesText)
        down.insert(u"text"_s, (modifiers & shiftBit) ? key->text.toUpper() : key->text);
    if (!commands.isEmpty())
        down.insert(u"commands"_s, commands);
    co_await at.browser->cdp()->call(u"Input.dispatchKeyEvent"_s, down, at.session);
    // Takes the key from the down event, so that both halves name the same key after Shift has
    // changed its case.
    QJsonObject up{{u"type"_s, u"keyUp"_s}, {u"modifiers"_s, modifiers},
        {u"key"_s, down.value(u"key"_s)}, {u"code"_s, key->code},
        {u"windowsVirtualKeyCode"_s, key->keyCode}};
    co_await at.browser->cdp()->call(u"Input.dispatchKeyEvent"_s, up, at.session);
}

// Turns the wheel at a point of the window, by default its middle. Given positions are screenshot
// pixels and are divided by the scale, while the bounds are already CSS pixels: a width of 1200 at
// scale 2 gives 1200 * 2 / 2 / 2 = 600.
QCoro::Task<void> Driver::scroll(PageAt at, const JSON& step)
{
    const QJsonObject geo = co_await geometry(at);
    const QJsonObject bounds = geo.value(u"window_bounds"_s).toObject();
    const double scale = geo.value(u"scale"_s).toDouble(1.0);
    const double x = step[u"x"_s].number().value_or(bounds.value(u"w"_s).toDouble() * scale / 2) / scale;
    const double y = step[u"y"_s].number().value_or(bounds.value(u"h"_s).toDouble() * scale / 2) / scale;
    // Three notches when no amount is given, and never more than 50 or less than 0: the direction
    // alone decides the sign.
    const double amount = qBound(0.0, step[u"amount"_s].number().value_or(3), 50.0);
    const QString direction = step[u"direction"_s].string().value_or(u"down"_s);
    // A page is nine tenths of the window's height, which leaves some of the old content in sight.
    // Two pages of an 800 pixel window are 2 * 720 = 1440; three notches are 300.
    const double unit = step[u"by"_s].string() == u"page"_s ? bounds.value(u"h"_s).toDouble() * 0.9 : 100.0;
    const double distance = amount * unit;
    double dx = 0;
    double dy = 0;
    if (direction == u"down"_s)
        dy = distance;
    else if (direction == u"up"_s)
        dy = -distance;
    else if (direction == u"right"_s)
        dx = distance;
    else if (direction == u"left"_s)
        dx = -distance;
    else
        throw Refusal(u"bad_arguments"_s, u"A scroll goes up, down, left or right."_s);
    co_await [&] { return at.browser->cdp()->call(u"Input.dispatchMouseEvent"_s,
        {{u"type"_s, u"mouseWheel"_s}, {u"x"_s, x}, {u"y"_s, y},
            {u"deltaX"_s, dx}, {u"deltaY"_s, dy}},
        at.session); }();
    // Gives the page a moment to move before the next step acts on it.
    co_await sleepMs(150);
}

// Carries out one step, which is an object with a member named after its action. If it has
// several, the first in the order below runs and the others are ignored. `at` is passed on by
// reference so that a hotkey can change the tab for the steps after it.
QCoro::Task<void> Driver::runStep(PageAt& at, const JSON& step)
{
    if (const JSON* click = step.member(u"click"_s)) {
        // A token wins over x and y and needs no scaling, as its position comes from the page
        // itself.
        if (const auto token = (*click)[u"element_token"_s].string()) {
            co_await clickToken(at, *token);
            co_return;
        }
        const auto x = (*click)[u"x"_s].number();
        const auto y = (*click)[u"y"_s].number();
        if (!x || !y)
            throw Refusal(u"bad_arguments"_s, u"A click needs an element_token or x and y."_s);
        // From screenshot pixels to CSS pixels: x 640 at scale 2 is 320 in the page.
        const double scale = (co_await geometry(at)).value(u"scale"_s).toDouble(1.0);
        co_await clickAt(at, *x / scale, *y / scale);
        co_return;
    }
    if (const JSON* hotkey = step.member(u"hotkey"_s)) {
        // An entry that isn't a string becomes an empty name, which keys() refuses as unknown
        // instead of pressing a different combination. With no list at all, keys() refuses for
        // want of a key.
        QStringList names;
        if (const auto* list = (*hotkey)[u"keys"_s].arrayValue())
            for (const JSON& name : *list)
                names.append(name.string().value_or(QString()));
        co_await keys(at, names);
        co_return;
    }
    if (const JSON* press = step.member(u"press_key"_s)) {
        const QStringList names{(*press)[u"key"_s].string().value_or(QString())};
        co_await keys(at, names);
        co_return;
    }
    if (const JSON* scrollStep = step.member(u"scroll"_s)) {
        co_await scroll(at, *scrollStep);
        co_return;
    }
    if (const JSON* type = step.member(u"type_text"_s)) {
        co_await insertText(at, (*type)[u"text"_s].string().value_or(QString()));
        co_return;
    }
    if (const JSON* wait = step.member(u"wait"_s)) {
        // Half a second by default, held between 0 and 10 seconds: -5 becomes 0 and 60000 becomes
        // 10000.
        co_await sleepMs(int(qBound<qint64>(0, (*wait)[u"ms"_s].integer().value_or(500), qint64(10000))));
        co_return;
    }
    throw Refusal(u"bad_step"_s, u"Unknown step; use click, hotkey, press_key, scroll, type_text or wait."_s);
}

// Runs the steps in turn in one window and stops at the first that fails; the earlier ones stay
// done. Trouble before the first step, such as a missing steps array, is thrown to the caller,
// while a failing step is answered here so that the client learns how far it got.
QCoro::Task<ToolAnswer> Driver::runSteps(const JSON& args)
{
    checkSession(args);
    PageAt at = co_await pageOfWindow(args);
    const JSON::Array* steps = args[u"steps"_s].arrayValue();
    if (!steps)
        throw Refusal(u"bad_arguments"_s, u"run_steps needs a steps array."_s);
    int done = 0;
    for (const JSON& step : *steps) {
        try {
            co_await runStep(at, step);
        } catch (const Error& error) {
            // Steps are counted from 1 in the message, but steps_done counts the finished ones:
            // when the third fails, it says "Step 3 failed" with steps_done 2.
            const QString text = u"Step %1 failed: %2"_s.arg(done + 1).arg(error.errorDescription());
            co_return ToolAnswer{{{u"status"_s, u"error"_s}, {u"ok"_s, false},
                                     {u"steps_done"_s, done}, {u"message"_s, text},
                                     {u"error"_s, QJsonObject{{u"hint"_s, text}}}},
                text, {}, true};
        }
        ++done;
    }
    co_return ToolAnswer{{{u"status"_s, u"ok"_s}, {u"ok"_s, true}, {u"steps_done"_s, done}},
        u"%1 steps done."_s.arg(done), {}, false};
}

// Wraps its arguments as a run_steps call with a single step, so errors and answers have the same
// form as there.
QCoro::Task<ToolAnswer> Driver::hotkey(const JSON& args)
{
    const JSON steps = JSON::object({{u"pid"_s, args[u"pid"_s]}, {u"window_id"_s, args[u"window_id"_s]},
        {u"steps"_s, JSON::array({JSON::object({{u"hotkey"_s, JSON::object({{u"keys"_s, args[u"keys"_s]}})}})})}});
    // Awaited here rather than returned as a task: runSteps reads `steps` by reference, and this
    // frame has to keep it alive until the run ends.
    co_return co_await runSteps(steps);
}

// The same wrapping for a single key. A modifier by itself is refused, since keys() wants an
// ordinary key too.
QCoro::Task<ToolAnswer> Driver::pressKey(const JSON& args)
{
    const JSON steps = JSON::object({{u"pid"_s, args[u"pid"_s]}, {u"window_id"_s, args[u"window_id"_s]},
        {u"steps"_s, JSON::array({JSON::object({{u"press_key"_s, JSON::object({{u"key"_s, args[u"key"_s]}})}})})}});
    co_return co_await runSteps(steps);
}

// The same wrapping for text, which insertText then sends to the open address bar or the focused
// field.
QCoro::Task<ToolAnswer> Driver::typeText(const JSON& args)
{
    const JSON steps = JSON::object({{u"pid"_s, args[u"pid"_s]}, {u"window_id"_s, args[u"window_id"_s]},
        {u"steps"_s, JSON::array({JSON::object({{u"type_text"_s, JSON::object({{u"text"_s, args[u"text"_s]}})}})})}});
    co_return co_await runSteps(steps);
}

} // namespace corvane::cua
