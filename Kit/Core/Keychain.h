#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

namespace corvane {

// The device's secrets (API keys, the MCP token, the saved Claude code) in the Secret Service,
// one item per account under a service name that the profile varies.
//
// The Secret Service is only ever reached asynchronously: `load` reads the accounts the
// application uses once at start, `get` answers from memory, and `set` changes memory at once and
// writes through in the background. Every change is written on its own: one that fails is
// reported and leaves the changes after it to be tried as usual. When no Secret Service answers,
// secrets live in memory for this run only and `isPersistent` says so; they are never written to a
// plain file instead.
class Keychain : public QObject {
    Q_OBJECT
public:
    // The profile named by the "CVProfile" setting, read once per process; empty means none.
    static std::optional<QString> profile();
    // The service name for this process's profile, computed once.
    static QString service();
    static QString serviceFor(const std::optional<QString>& profile);

    // "cvm_" and the URL-safe, unpadded Base64 of `bytes` secure random bytes.
    static QString randomToken(int bytes);

    // The process-wide keychain on `service()`, living on the main thread.
    static Keychain& shared();

    explicit Keychain(QString service, QObject* parent = nullptr);
    ~Keychain() override;

    QString serviceName() const { return m_service; }

    // Reads the accounts into memory. An account already `set` in this run keeps its newer value.
    QCoro::Task<void> load(QStringList accounts);
    bool isLoaded() const;
    // True once `load` found a working Secret Service, and as long as the latest change of every
    // account has reached it.
    bool isPersistent() const;

    std::optional<QString> get(const QString& account) const;
    // Replaces the account's secret, or removes it when `value` is absent. Any thread. A change
    // that does not reach the Secret Service is reported by `writeFailed` and by `flush`.
    void set(const std::optional<QString>& value, const QString& account);

    // Ends once a `load` under way has finished and every change requested so far has been
    // written or has failed. True when no account's latest change failed.
    QCoro::Task<bool> flush();

Q_SIGNALS:
    void persistenceChanged(bool persistent);
    // A change of `account` did not reach the Secret Service; it holds in memory for this run only.
    void writeFailed(const QString& account, const QString& problem);
    // A load or a round of writes ended.
    void settled();

private:
    QCoro::Task<void> drainWrites();
    void updatePersistence();

    const QString m_service;
    mutable std::mutex m_lock; // guards m_values and m_pending; every other member is main-thread only
    QHash<QString, QString> m_values;
    QStringList m_pending; // accounts whose memory value still has to reach the Secret Service
    QSet<QString> m_touched; // accounts set in this run: a slower `load` must not undo them
    QSet<QString> m_unsaved; // accounts whose latest change did not reach the Secret Service
    int m_loadsUnderWay = 0;
    bool m_loaded = false;
    bool m_available = false; // the last `load` found a Secret Service
    bool m_persistent = false;
    bool m_draining = false;
};

} // namespace corvane
