/*
 * Compares dotted version strings number by number, and builds the feed address and the shell
 * commands for installing and updating from one site constant. isNewer relies on numbers, which
 * turns each part into an integer through wholeNumber.
 */
#include "Core/UpdateFeed.h"

#include <QList>
#include <limits>
#include <optional>

namespace corvane::AppUpdate {

namespace {

const QString site = QStringLiteral("https://corvane.app");

// The whole part as a signed 64-bit decimal, or none: no spaces, no trailing text, no overflow.
std::optional<qint64> wholeNumber(QStringView part)
{
    qsizetype i = 0;
    bool negative = false;
    if (!part.isEmpty() && (part[0] == u'+' || part[0] == u'-')) {
        negative = part[0] == u'-';
        ++i;
    }
    if (i == part.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range reaches one further than the positive one.
    qint64 value = 0;
    for (; i < part.size(); ++i) {
        const char16_t c = part[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Checked before multiplying, because signed overflow is undefined. The division rounds
        // toward zero, so at -922337203685477580 a next digit of 8 just fits and 9 is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so negating it would overflow.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        return -value;
    }
    return value;
}

QList<qint64> numbers(const QString& version)
{
    QList<qint64> result;
    // A part that is not a number counts as 0 and empty parts vanish: "1.x" reads as 1, 0 and
    // "1..2" as 1, 2.
    for (QStringView part : QStringView(version).split(u'.', Qt::SkipEmptyParts))
        result.append(wholeNumber(part).value_or(0));
    return result;
}

} // namespace

QUrl feed()
{
    static const QUrl value(site + QStringLiteral("/mac/latest.json"));
    return value;
}

QString installCommand()
{
    return QStringLiteral("curl -fsSL ") + site + QStringLiteral("/install.sh | sh");
}

QString updateCommand()
{
    // The quotes keep the shell from treating the question mark as a wildcard.
    return QStringLiteral("curl -fsSL '") + site + QStringLiteral("/install.sh?via=update' | sh");
}

bool isNewer(const QString& a, const QString& b)
{
    const QList<qint64> first = numbers(a);
    const QList<qint64> second = numbers(b);
    // The shorter list is padded with zeros, so "1.2" equals "1.2.0", while "1.10" is newer than
    // "1.9".
    for (qsizetype i = 0; i < qMax(first.size(), second.size()); ++i) {
        const qint64 x = first.value(i, 0);
        const qint64 y = second.value(i, 0);
        if (x != y)
            return x > y;
    }
    return false;
}

} // namespace corvane::AppUpdate
