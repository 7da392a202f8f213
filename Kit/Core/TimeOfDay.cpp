/*
 * Strips the seconds and their separator from the locale's short pattern, so HH:mm:ss becomes
 * HH:mm before local time is formatted.
 */
#include "Core/TimeOfDay.h"

#include <QLocale>
#include <QRegularExpression>

namespace corvane {

QString timeOfDay(const QDateTime& when)
{
    static const QRegularExpression seconds(QStringLiteral("[.:]?s+"));
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return QLocale().toString(when.toLocalTime().time(), format.trimmed());
}

} // namespace corvane
