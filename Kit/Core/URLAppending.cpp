/*
 * Joins path to base as encoded text, so a base path of /v1/ plus api/err gives /v1/api/err.
 */
#include "Core/URLAppending.h"

namespace corvane {

std::optional<QUrl> cvAppending(const QUrl& base, const QString& path)
{
    QString text = base.toString(QUrl::FullyEncoded);
    if (text.endsWith(u'/'))
        text.chop(1);
    text += u'/';
    text += path;
    QUrl joined(text, QUrl::StrictMode);
    if (!joined.isValid() || joined.isRelative())
        return std::nullopt;
    return joined;
}

} // namespace corvane
