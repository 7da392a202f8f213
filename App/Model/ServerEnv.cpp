/*
 * Turns environments into their raw names and back, and settles the base address of each
 * deployment.
 */
#include "Model/ServerEnv.h"

#include "Core/URLAppending.h"

#include <QHostAddress>

namespace corvane {

QString rawValue(ServerEnv env)
{
    return env == ServerEnv::staging ? QStringLiteral("staging") : QStringLiteral("production");
}

std::optional<ServerEnv> serverEnvFromRawValue(QStringView raw)
{
    // Compares with rawValue itself, so the two directions cannot drift apart.
    for (const ServerEnv env : allServerEnvs)
        if (raw == rawValue(env))
            return env;
    return std::nullopt;
}

ServerURLs ServerURLs::defaults()
{
    return { QUrl(QStringLiteral("https://corvane.app")), QUrl(QStringLiteral("https://staging.corvane.app")) };
}

namespace {

QUrl fromVariable(const char* name, const QUrl& fallback)
{
    const QString text = qEnvironmentVariable(name).trimmed();
    const QUrl url(text, QUrl::StrictMode);
    // An unset variable reads as empty. "corvane.app" is relative for lack of a scheme, and
    // "localhost:8000" parses as a scheme without a host, so both give the fallback.
    if (text.isEmpty() || !url.isValid() || url.isRelative() || url.host().isEmpty())
        return fallback;
    return url;
}

} // namespace

ServerURLs ServerURLs::fromEnvironment()
{
    const ServerURLs builtIn = defaults();
    return { fromVariable("CORVANE_API_BASE_URL", builtIn.production),
        fromVariable("CORVANE_STAGING_API_BASE_URL", builtIn.staging) };
}

std::optional<QString> domainName(const QUrl& url)
{
    const QString host = url.host();
    if (host.isEmpty() || host == u"localhost" || !QHostAddress(host).isNull())
        return std::nullopt;
    return host;
}

QUrl ServerURLs::terms() const
{
    // An address that cannot be extended gives an empty URL.
    return cvAppending(production, QStringLiteral("terms")).value_or(QUrl());
}

} // namespace corvane
