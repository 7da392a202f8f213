/*
 * Derives the keychain accounts, the settings key and the API client from the environment the
 * preferences give at that moment. Only references are held, so the services, preferences and
 * account state must outlive this object. The names must agree across functions: keychainAccounts
 * lists for loading what keyAccount asks for later.
 */
#include "Model/ServerAccess.h"

#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "Model/AccountState.h"
#include "Model/PreferencesState.h"

namespace corvane {

QStringList keychainAccounts()
{
    QStringList accounts;
    // Both environments are listed, not just the one in force, so a switch later finds its key
    // loaded.
    for (const ServerEnv env : allServerEnvs)
        accounts.append(QStringLiteral("api-key-") + rawValue(env));
    accounts.append(mcpTokenAccount());
    return accounts;
}

QString mcpTokenAccount()
{
    return QStringLiteral("mcp-token");
}

ServerAccess::ServerAccess(const AppServices& services, const PreferencesState& preferences, AccountState& account)
    : m_services(services)
    , m_preferences(preferences)
    , m_account(account)
{
}

ServerEnv ServerAccess::serverEnv() const
{
    return m_preferences.serverEnv();
}

QString ServerAccess::keyAccount() const
{
    return QStringLiteral("api-key-") + rawValue(serverEnv());
}

QString ServerAccess::emailKey() const
{
    // On staging with the profile "demo" this gives "email-staging-demo"; without a profile,
    // "email-staging".
    QString key = QStringLiteral("email-") + rawValue(serverEnv());
    if (m_services.profile)
        key += u'-' + *m_services.profile;
    return key;
}

std::optional<QString> ServerAccess::storedEmail() const
{
    return m_services.settings->string(emailKey());
}

void ServerAccess::storeEmail(const std::optional<QString>& email)
{
    if (email)
        m_services.settings->setValue(emailKey(), *email);
    else
        m_services.settings->remove(emailKey());
}

void ServerAccess::readStoredKey()
{
    // A missing key is passed on as none, not skipped.
    m_account.setApiKey(m_services.keychain->get(keyAccount()));
}

std::shared_ptr<APIClient> ServerAccess::api() const
{
    const QUrl base = baseURL();
    // The account is fixed now; the key under it is read at every request.
    APIClient::KeyProvider key
        = [keychain = m_services.keychain, account = keyAccount()] { return keychain->get(account); };
    if (m_services.makeAPI)
        return m_services.makeAPI(base, std::move(key));
    return std::make_shared<APIClient>(base, m_services.network.get(), std::move(key));
}

QString ServerAccess::appVersion() const
{
    return m_services.version.value_or(QStringLiteral("0"));
}

QString ServerAccess::launchVersion() const
{
    return m_services.version.value_or(QStringLiteral("dev"));
}

} // namespace corvane
