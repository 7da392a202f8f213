/*
 * Translates the key and modifier names a tool receives into the values DevTools input events
 * carry. A key name is tried against a fixed table first, then as a function key, then as a single
 * character, and the first match decides. Names that fit nowhere give nullopt, so the caller has
 * to handle an unknown name.
 */
#include "Keys.h"

namespace corvane::cua {

namespace {

// An empty text marks a key that types nothing, such as an arrow.
struct KeyDef {
    const char* name;
    const char* key;
    const char* code;
    int keyCode;
    const char* text;
};

// Both the name and the key column are matched, so "arrowup" works as well as "up", and a lone
// space finds the Space entry through its key.
constexpr KeyDef namedKeys[] = {
    { "return", "Enter", "Enter", 13, "\r" },
    { "enter", "Enter", "Enter", 13, "\r" },
    { "tab", "Tab", "Tab", 9, "\t" },
    { "escape", "Escape", "Escape", 27, "" },
    { "esc", "Escape", "Escape", 27, "" },
    { "space", " ", "Space", 32, " " },
    { "backspace", "Backspace", "Backspace", 8, "" },
    { "delete", "Delete", "Delete", 46, "" },
    { "up", "ArrowUp", "ArrowUp", 38, "" },
    { "down", "ArrowDown", "ArrowDown", 40, "" },
    { "left", "ArrowLeft", "ArrowLeft", 37, "" },
    { "right", "ArrowRight", "ArrowRight", 39, "" },
    { "pageup", "PageUp", "PageUp", 33, "" },
    { "pagedown", "PageDown", "PageDown", 34, "" },
    { "home", "Home", "Home", 36, "" },
    { "end", "End", "End", 35, "" },
};

} // namespace

std::optional<Key> keyNamed(const QString& raw)
{
    // "Page_Up" and "page-up" both become "pageup". A bare "-" becomes empty here, which is why
    // the single-character case below tests raw.
    const QString name = raw.toLower().remove(QLatin1Char('_')).remove(QLatin1Char('-'));
    for (const KeyDef& def : namedKeys)
        if (name == QLatin1String(def.name) || name == QString::fromLatin1(def.key).toLower())
            return Key{ QString::fromLatin1(def.key), QString::fromLatin1(def.code), def.keyCode,
                QString::fromLatin1(def.text) };
    // "f5" gives 111 + 5 = 116. "f13" is out of range and ends as nullopt, while a plain "f" is
    // too short and is handled as a letter.
    if (name.size() >= 2 && name.size() <= 3 && name.startsWith(u'f')) {
        bool isNumber = false;
        const int n = name.mid(1).toInt(&isNumber);
        if (isNumber && n >= 1 && n <= 12)
            return Key{ name.toUpper(), name.toUpper(), 111 + n, {} };
    }
    if (raw.size() == 1) {
        // Case survives in key and text but not in code and keyCode: "a" and "A" both give KeyA
        // and 65. "7" gives Digit7 and 55. Other characters, such as "/", carry only their text,
        // with no code and keyCode 0.
        const QChar c = raw.at(0);
        if (c.isLetter() && c.unicode() < 128)
            return Key{ raw, QStringLiteral("Key") + c.toUpper(), c.toUpper().unicode(), raw };
        if (c.isDigit())
            return Key{ raw, QStringLiteral("Digit") + c, c.unicode(), raw };
        return Key{ raw, {}, 0, raw };
    }
    return std::nullopt;
}

// Each bit is distinct, so results can be combined with OR: ctrl and shift give 2 | 8 = 10. Only
// case is ignored here; hyphens and underscores are kept.
std::optional<int> modifierBit(const QString& name)
{
    const QString n = name.toLower();
    // "cmd" is the macOS name of the shortcut key; on Linux shortcuts use Ctrl.
    if (n == QStringLiteral("cmd") || n == QStringLiteral("command") || n == QStringLiteral("ctrl")
        || n == QStringLiteral("control"))
        return ctrlBit;
    if (n == QStringLiteral("alt") || n == QStringLiteral("option") || n == QStringLiteral("opt"))
        return altBit;
    if (n == QStringLiteral("shift"))
        return shiftBit;
    if (n == QStringLiteral("meta") || n == QStringLiteral("super") || n == QStringLiteral("win"))
        return metaBit;
    return std::nullopt;
}

} // namespace corvane::cua
