/*
 * Builds and logs the event for a failed save, and provides the process-wide object that passes
 * events to listeners. Building an event does not emit it; the caller still has to hand it to
 * report.
 */
#include "Core/StoreReports.h"

#include <QDir>
#include <QLoggingCategory>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(reportsLog, "corvane.store")

} // namespace

StoreEvent StoreEvent::notSavedLogged(const QString& path, const FileWriteError& error)
{
    qCWarning(reportsLog, "%s was not saved (%s at %s); it keeps its old content",
        qUtf8Printable(QDir::toNativeSeparators(path)), qUtf8Printable(error.errorDescription()),
        qUtf8Printable(error.step));
    StoreEvent event;
    event.kind = Kind::notSaved;
    event.path = path;
    event.error = error;
    return event;
}

StoreReports& StoreReports::shared()
{
    // Never deleted, so it outlives static destruction at exit.
    static StoreReports* reports = new StoreReports;
    return *reports;
}

} // namespace corvane
