/*
 * Logs the failure of a detached task as a warning under "corvane.task", with the exception's text
 * when there is one.
 */
#include "Core/DetachedTask.h"

#include <QLoggingCategory>

namespace corvane::detached_detail {

namespace {

Q_LOGGING_CATEGORY(detachedLog, "corvane.task")

} // namespace

void logFailure(const char* what, const std::exception* error)
{
    if (error)
        qCWarning(detachedLog, "%s stopped: %s", what, error->what());
    else
        qCWarning(detachedLog, "%s stopped on an error of unknown kind", what);
}

} // namespace corvane::detached_detail
