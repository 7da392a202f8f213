/*
 * Turns a site's slow-down message into seconds in stages: a known phrase must be present, then a
 * minute figure is looked for, then a second figure, with ten minutes as the fallback.
 */
#include "Sender/RateLimit.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace corvane {

namespace {

constexpr std::array<const char*, 7> ratePhrases{ "rate limit", "doing that too much", "posting too often",
    "posted too much", "too many requests", "try again in", "please wait" };

// The run of number characters at the start of a match, read as a decimal number.
std::optional<qint64> leadingNumber(const QString& text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    bool ok = false;
    // A figure too long for qint64 clears ok, so wait() moves on to its next rule.
    const qint64 value = text.mid(from, end - from).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int> RateLimit::wait(const QString& text)
{
    static const QRegularExpression minutes(QStringLiteral("(\\d+)\\s*(minute|min)"));
    static const QRegularExpression seconds(QStringLiteral("(\\d+)\\s*(second|sec)"));

    const QString lower = text.toLower();
    const bool asked = std::any_of(ratePhrases.begin(), ratePhrases.end(),
        [&](const char* phrase) { return lower.contains(QLatin1String(phrase)); });
    // Without this gate, "5 min read" would count as a wait of 300 seconds.
    if (!asked)
        return std::nullopt;

    if (const auto match = minutes.match(lower); match.hasMatch()) {
        // "45 minutes" is capped at 30 and gives 1800; 0 or 1 gives 60.
        if (const auto n = leadingNumber(lower, match.capturedStart(0)))
            return *n <= 1 ? 60 : static_cast<int>(std::min<qint64>(*n, 30) * 60);
    }
    if (const auto match = seconds.match(lower); match.hasMatch()) {
        // "2 seconds" is raised to 5.
        if (const auto s = leadingNumber(lower, match.capturedStart(0)))
            return static_cast<int>(std::clamp<qint64>(*s, 5, 1800));
    }
    return 600;
}

} // namespace corvane
