#pragma once

#include "Model/AppServices.h"
#include "Model/StillCurrent.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

class AccountState;
class FindState;
class ModelStores;
class NavigationState;
class NoticeState;
class PostingState;
class PreferencesState;
class ReviewState;
class ServerAccess;

// What every part of the model shares: the observable state by concern (the user's preferences
// among them), the services, the support folder's stores, the server environment and its
// clients, and the account generation. The core composes these and hands each part out; the
// concern controllers call the part that does the work, and none of them needs another's
// operations to reach it.
//
// Answers that arrive after a sign-out or a switch of server environment belong to an account
// no longer shown: an operation takes `sameAccount()` before it waits and drops what comes back
// once that has turned false.
class ModelCore : public QObject {
    Q_OBJECT
public:
    explicit ModelCore(AppServices services, QObject* parent = nullptr);
    ~ModelCore() override;

    // ---- State ----
    AccountState& account() { return *m_account; }
    ReviewState& review() { return *m_review; }
    FindState& finding() { return *m_finding; }
    PostingState& posting() { return *m_posting; }
    NoticeState& notices() { return *m_notices; }
    PreferencesState& preferences() { return *m_preferences; }
    NavigationState& navigation() { return *m_navigation; }
    const AccountState& account() const { return *m_account; }
    const ReviewState& review() const { return *m_review; }

    const AppServices& services() const { return m_services; }
    // The support folder, its stores and the long-lived objects beside them.
    ModelStores& stores() { return *m_stores; }
    const ModelStores& stores() const { return *m_stores; }
    // The server environment in force, its clients, and the key and address kept for it.
    ServerAccess& server() { return *m_server; }

    // ---- The account generation ----
    // A sign-out or a switch of environment: every answer still on its way is dropped.
    void advanceGeneration() { ++m_generation; }
    // True after a wait while this model lives and the account is the one of the moment it
    // was taken.
    StillCurrent sameAccount() const { return StillCurrent(this, &m_generation); }
    // True after a wait while this model lives, whatever the account.
    StillCurrent stillHere() const { return StillCurrent(this); }

    // The sign-in methods the server offers, and the analytics it names.
    QCoro::Task<void> loadServerConfig();

    // Whether the practice-mode setting is unread: set when it could not be read, cleared once
    // the user chooses the mode. Kept in the settings until then, and told in the store notice.
    void setTestModeUnread(bool unread);

    // Runs `then` after `wait` unless the model is gone by then; a cancelled wait counts as done.
    void delayed(std::chrono::milliseconds wait, std::function<void()> then);

    // The posting terms of this version were agreed.
    bool postingTermsAgreed() const;

protected:
    // The model's requests end with it: an aborted reply resumes its operation now, while the
    // state it writes to still exists. The holder of the operations calls it first in its own
    // destructor.
    void endRequests();

    AppServices m_services;
    AccountState* m_account;
    ReviewState* m_review;
    FindState* m_finding;
    PostingState* m_posting;
    NoticeState* m_notices;
    PreferencesState* m_preferences;
    NavigationState* m_navigation;
    std::unique_ptr<ModelStores> m_stores;
    std::unique_ptr<ServerAccess> m_server;
    quint64 m_generation = 0;

private:
    QCoro::Task<void> afterSleep(std::chrono::milliseconds wait, std::function<void()> then);
};

} // namespace corvane
