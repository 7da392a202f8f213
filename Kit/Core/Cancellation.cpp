/*
 * Sets the flag before emitting, so direct listeners already see it cancelled; repeated calls emit
 * nothing.
 */
#include "Core/Cancellation.h"

namespace corvane {

void CancellationToken::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelled();
}

QString CancelledError::errorDescription() const
{
    return QStringLiteral("Cancelled.");
}

} // namespace corvane
