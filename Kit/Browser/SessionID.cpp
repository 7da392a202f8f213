/*
 * Builds session names from a prefix, the time in seconds and a random three-digit number.
 */
#include "Browser/SessionID.h"

#include <QRandomGenerator>

namespace corvane {

QString makeSessionID(const QString& prefix, const QDateTime& now)
{
    return prefix + QString::number(now.toSecsSinceEpoch()) + QLatin1Char('-')
        + QString::number(QRandomGenerator::global()->bounded(100, 1000));
}

} // namespace corvane
