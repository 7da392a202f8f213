/*
 * Turns a time unit, a count and a direction into a short translated phrase, by looking up a
 * source text in a fixed table and translating it at the moment of the call. The enum's value is
 * the row index, so the table and TimeUnit must keep the same order and length.
 */
#include "Views/Theme/ThemeTexts.h"

#include <QCoreApplication>
#include <array>

namespace corvane::ThemeTexts {

namespace {

struct UnitTexts {
    const char* past;
    const char* future;
};

// In TimeUnit order. "%Ln" is the count in the user's locale; translations may pluralise on it.
constexpr std::array<UnitTexts, 6> units = { {
    { QT_TRANSLATE_NOOP("RelativeTime", "%Ln min ago"), QT_TRANSLATE_NOOP("RelativeTime", "in %Ln min") },
    { QT_TRANSLATE_NOOP("RelativeTime", "%Ln h ago"), QT_TRANSLATE_NOOP("RelativeTime", "in %Ln h") },
    { QT_TRANSLATE_NOOP("RelativeTime", "%Ln d ago"), QT_TRANSLATE_NOOP("RelativeTime", "in %Ln d") },
    { QT_TRANSLATE_NOOP("RelativeTime", "%Ln wk ago"), QT_TRANSLATE_NOOP("RelativeTime", "in %Ln wk") },
    { QT_TRANSLATE_NOOP("RelativeTime", "%Ln mo ago"), QT_TRANSLATE_NOOP("RelativeTime", "in %Ln mo") },
    { QT_TRANSLATE_NOOP("RelativeTime", "%Ln yr ago"), QT_TRANSLATE_NOOP("RelativeTime", "in %Ln yr") },
} };

} // namespace

QString justNow()
{
    return QCoreApplication::translate("RelativeTime", "just now");
}

QString relativeTime(TimeUnit unit, qint64 count, bool past)
{
    // For (hour, 3, past) this takes row 1 and the text "%Ln h ago", which reads "3 h ago" in
    // English.
    const UnitTexts& texts = units[static_cast<size_t>(unit)];
    return QCoreApplication::translate("RelativeTime", past ? texts.past : texts.future, nullptr, int(count));
}

} // namespace corvane::ThemeTexts
