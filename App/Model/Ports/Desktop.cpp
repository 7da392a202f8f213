#include "Model/Ports/Desktop.h"

namespace corvane {

bool Desktop::opens(const QUrl& url)
{
    // Anything but a web page (a file, a custom scheme) is not ours to open from here.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QCoro::Task<bool> Desktop::openUrlChecked(const QUrl& url)
{
    openUrl(url);
    co_return opens(url);
}

} // namespace corvane
