#pragma once

#include <QCoroTask>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QLocalServer;

namespace corvane {

class Sleeper;

// One running copy of the application per user and profile. The copy that runs holds a lock file
// and listens on a local socket in the user's runtime folder (only the user can reach it); a later
// copy finds the lock taken, asks the running one to bring its window forward, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // "<runtimeDir>/corvane", or "<runtimeDir>/corvane-<profile>" with the profile's name
    // percent-encoded so that it cannot leave the folder.
    static QString socketPath(const QString& runtimeDir, const std::optional<QString>& profile);
    // The same in the user's runtime folder.
    static QString socketPath(const std::optional<QString>& profile);

    SingleInstance(QString socketPath, std::shared_ptr<Sleeper> sleeper, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this copy is the one that runs: it now holds the lock and listens for later copies.
    // False when another live copy holds it.
    bool claim();
    bool isClaimed() const { return m_claimed; }

    // Asks the running copy to come forward; true once it has answered. A copy that is still
    // starting is given a few tries; one that never answers gives false.
    QCoro::Task<bool> knock();
    // Hands an address on the application's own scheme to the running copy instead (the browser
    // started this copy with it); true once that copy has taken it in.
    QCoro::Task<bool> forward(QUrl url);

    // The address a copy was started with, when it is one on `scheme`; none for anything else.
    static std::optional<QUrl> schemeArgument(const QStringList& arguments, QStringView scheme);

    const QString& path() const { return m_path; }

Q_SIGNALS:
    // A later copy asked for the window.
    void raiseRequested();
    // A later copy passed on an address on the application's scheme. Whoever takes it checks it:
    // any program of this user can send one.
    void urlReceived(const QUrl& url);

private:
    void serve();
    QCoro::Task<bool> send(QByteArray line);

    QString m_path;
    std::shared_ptr<Sleeper> m_sleeper;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
    bool m_claimed = false;
};

} // namespace corvane
