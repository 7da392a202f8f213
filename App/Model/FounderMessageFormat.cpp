/*
 * Turns the raw fields of a founder message into display text and one filtered link, with a
 * fallback wherever a field is absent or empty. No state is kept, and the current time comes in as
 * an argument, so equal input gives equal output. The two functions that shorten a name take a
 * plain string, so they work on the already trimmed result of the name lookup as well as on other
 * text.
 */
#include "Model/FounderMessageFormat.h"

#include "Core/Characters.h"

#include <QStringList>
#include <cmath>

namespace corvane {

namespace {

// A no-break space counts as horizontal space, a line break does not.
bool horizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Halves away from zero, as the sheet's hours and days are counted.
qint64 roundedDivision(qint64 minutes, qint64 unit)
{
    // For example, 90 minutes over 60 is 1.5 and gives 2, while 89 gives 1.
    return qint64(std::llround(double(minutes) / double(unit)));
}

} // namespace

QString FounderMessageFormat::name(const FounderMessage& message)
{
    const QString trimmed = trimmedBy(message.from_name.value_or(QString()), horizontalSpace);
    return trimmed.isEmpty() ? QStringLiteral("Corvane") : trimmed;
}

QString FounderMessageFormat::firstName(const QString& name)
{
    // Only the plain space separates words here; a tab stays inside its word.
    const QStringList pieces = name.split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return name;
    // A name written as "Maya, who makes Corvane" is addressed as "Maya": the sentences around
    // it bring their own punctuation.
    const QString bare = trimmedBy(pieces.first(), [](QChar c) { return c.isPunct(); });
    // A first word made only of punctuation, such as "--", is kept rather than giving an empty
    // name.
    return bare.isEmpty() ? pieces.first() : bare;
}

QString FounderMessageFormat::initials(const QString& name)
{
    QStringList words;
    QString word;
    for (const QChar c : name) {
        if (c.isSpace()) {
            // The test skips the empty words that runs of spaces would add; the exchange also
            // empties the buffer for the next word.
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word += c;
        }
    }
    // The last word has no space after it to close it.
    if (!word.isEmpty())
        words.append(word);
    if (words.isEmpty())
        return QStringLiteral("C");
    QString letters = firstCharacters(words.first(), 1);
    // "Ada B Cole" gives "AC"; a single word gives one letter, not the same one twice.
    if (words.size() >= 2)
        letters += firstCharacters(words.last(), 1);
    return letters.toUpper();
}

QString FounderMessageFormat::ago(std::optional<double> createdAtMs, const QDateTime& now)
{
    if (!createdAtMs || !std::isfinite(*createdAtMs))
        return QStringLiteral("just now");
    const double elapsed = (double(now.toMSecsSinceEpoch()) - *createdAtMs) / 60000;
    // Beyond any real age; such a date is shown as the oldest there can be rather than overflow.
    if (elapsed >= 9e15)
        return QStringLiteral("a long time ago");
    // A creation time slightly ahead of the local clock gives a negative count, which the next
    // test also shows as "just now".
    const qint64 minutes = qint64(std::trunc(elapsed));
    if (minutes < 2)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min ago");
    // Rounding can reach the next unit's size: 1439 minutes reads "24 h ago", 1440 reads "1 d
    // ago".
    if (minutes < 1440)
        return QString::number(roundedDivision(minutes, 60)) + QStringLiteral(" h ago");
    return QString::number(roundedDivision(minutes, 1440)) + QStringLiteral(" d ago");
}

std::optional<QUrl> FounderMessageFormat::safeLink(const std::optional<QString>& linkURL)
{
    if (!linkURL)
        return std::nullopt;
    // Strict parsing makes a malformed address invalid instead of letting QUrl repair it.
    const QUrl url(trimmedBy(*linkURL, horizontalSpace), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"mailto")
        return std::nullopt;
    return url;
}

QString FounderMessageFormat::linkTitle(const FounderMessage& message)
{
    const QString label = message.link_label.value_or(QString());
    return label.isEmpty() ? QStringLiteral("Open") : label;
}

} // namespace corvane
