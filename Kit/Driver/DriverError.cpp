/*
 * Picks a sentence by error kind and fills in the stored payload, which notRunning does without.
 */
#include "Driver/DriverError.h"

namespace corvane {

QString DriverError::errorDescription() const
{
    switch (m_kind) {
    case Kind::notInstalled:
        return QStringLiteral("The browser driver isn't available at %1.").arg(m_payload);
    case Kind::exited:
        return QStringLiteral("The browser driver stopped: ") + m_payload;
    case Kind::timeout:
        return QStringLiteral("The browser driver didn't answer in time (%1).").arg(m_payload);
    case Kind::tool:
        return m_payload + QStringLiteral(": ") + m_message;
    case Kind::protocolError:
        return QStringLiteral("Driver protocol error: ") + m_payload;
    case Kind::notRunning:
        return QStringLiteral("The browser driver isn't running.");
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new kind lacks its text.
    return {};
}

} // namespace corvane
