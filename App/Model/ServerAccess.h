#pragma once

#include "Model/AppServices.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace corvane {

class AccountState;
class PreferencesState;

// The keychain accounts the model reads at launch: the keys, and the MCP token the launch
// serves with. The keychain answers from memory, so the entry loads them first.
QStringList keychainAccounts();
// The keychain account of the local MCP server's token.
QString mcpTokenAccount();

// The server environment in force and the account kept for it: where requests go, the key and
// the signed-in address stored for that environment, and the clients that call it. Everything
// is worked out at each use, so a switch of environment takes effect at the next call.
class ServerAccess {
public:
    ServerAccess(const AppServices& services, const PreferencesState& preferences, AccountState& account);

    // The override when set; else staging in test mode, else production. Worked out at each use.
    ServerEnv serverEnv() const;
    QUrl baseURL() const { return m_services.servers.base(serverEnv()); }
    // "api-key-" + the environment: the keychain account of the API key.
    QString keyAccount() const;
    // The user-default key of the signed-in address for the environment in force.
    QString emailKey() const;
    std::optional<QString> storedEmail() const;
    void storeEmail(const std::optional<QString>& email);
    // Takes the environment's key from the keychain again. A model made while the keychain was
    // still reading starts signed out; once the read is done, this brings in the stored key.
    void readStoredKey();
    // A new client on every call, bound to the environment and key account of this moment; the
    // key itself is read at every request.
    std::shared_ptr<APIClient> api() const;
    QString appVersion() const; // "0" when the build states none
    QString launchVersion() const; // "dev" when the build states none

private:
    const AppServices& m_services;
    const PreferencesState& m_preferences;
    AccountState& m_account;
};

} // namespace corvane
