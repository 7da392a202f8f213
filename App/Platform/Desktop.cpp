#include "Platform/Desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QProcess>

namespace corvane {

bool Desktop::opens(const QUrl& url)
{
    // Anything but a web page (a file, a custom scheme) is not ours to open from here.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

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
