#include "Platform/SystemDesktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QProcess>

namespace corvane {

void SystemDesktop::openUrl(const QUrl& url)
{
    if (opens(url))
        QDesktopServices::openUrl(url);
}

bool SystemDesktop::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

void SystemDesktop::quit()
{
    // Queued, so the caller's own work finishes before the loop winds down.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace corvane
