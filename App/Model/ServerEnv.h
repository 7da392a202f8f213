#pragma once

#include <QString>
#include <QUrl>
#include <array>
#include <optional>

namespace corvane {

// Which deployment of the web service the application talks to. Each has its own accounts, so
// each keeps its own key and e-mail address.
enum class ServerEnv { production, staging };

inline constexpr std::array<ServerEnv, 2> allServerEnvs{ ServerEnv::production, ServerEnv::staging };

QString rawValue(ServerEnv env); // "production", "staging"
// Exactly one of the two raw values; anything else (another case, another word) is nothing.
std::optional<ServerEnv> serverEnvFromRawValue(QStringView raw);

// The domain name a sentence can call a site of the web service by ("corvane.app"); none for one
// reached by a bare address (a service on this computer, as the demo's), which has no name to give.
std::optional<QString> domainName(const QUrl& url);

// The base addresses of the two deployments. They are deployment configuration: compiled-in
// defaults that the environment variables CORVANE_API_BASE_URL and CORVANE_STAGING_API_BASE_URL
// replace, which is how tests and the demo point the application at a local service.
struct ServerURLs {
    QUrl production;
    QUrl staging;

    static ServerURLs defaults();
    // The defaults, each replaced by its variable when that holds a valid absolute address.
    static ServerURLs fromEnvironment();

    const QUrl& base(ServerEnv env) const { return env == ServerEnv::staging ? staging : production; }
    // The Terms of Service page: the production service's, whichever service is in use.
    QUrl terms() const;
};

} // namespace corvane
