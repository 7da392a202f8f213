#include "Posting/PostingParts.h"

namespace corvane {

QUrl PostingParts::practiceBaseFromEnvironment()
{
    const QUrl builtIn(QStringLiteral("http://127.0.0.1:8799"));
    const QUrl named(qEnvironmentVariable("CORVANE_PRACTICE_URL").trimmed(), QUrl::StrictMode);
    // Practice pages are ours and local: any other address would turn practice posts into real ones.
    const bool local = named.host() == u"127.0.0.1" || named.host() == u"localhost";
    if (!named.isValid() || named.scheme() != u"http" || !local || named.port() <= 0
        || !(named.path().isEmpty() || named.path() == u"/") || named.hasQuery() || named.hasFragment())
        return builtIn;
    return QUrl(QStringLiteral("http://") + named.host() + u':' + QString::number(named.port()));
}

} // namespace corvane
