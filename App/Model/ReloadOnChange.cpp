/*
 * Queues one reload for however many requests arrive before it runs, tracked by a single flag.
 */
#include "Model/ReloadOnChange.h"

namespace corvane {

ReloadOnChange::ReloadOnChange(std::function<void()> reload, QObject* parent)
    : QObject(parent)
    , m_reload(std::move(reload))
{
}

void ReloadOnChange::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // reloaded() may have cleared the flag since this call was queued.
            if (!m_pending)
                return;
            // Cleared first, so a schedule() made during the reload queues another.
            m_pending = false;
            m_reload();
        },
        Qt::QueuedConnection);
}

} // namespace corvane
