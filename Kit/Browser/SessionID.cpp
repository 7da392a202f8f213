#include "Browser/SessionID.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace corvane {

QString makeSessionID(const QString& prefix)
{
    return prefix + QString::number(QDateTime::currentSecsSinceEpoch()) + QLatin1Char('-')
        + QString::number(QRandomGenerator::global()->bounded(100, 1000));
}

} // namespace corvane
