#pragma once

#include <QCoroTask>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

namespace corvane {

class Sleeper;

// One running copy of the application per user and profile. The copy that runs holds a lock file
// and listens on a local socket in the user's runtime folder (only the user can reach it); a later
// copy finds the lock taken, asks the running one to bring its window forward, and ends.
//
// The browser hands a "corvane:" address to a new copy that knows nothing of profiles (the scheme
// has one handler per user). That copy offers the address to every running copy, its own
// profile's first; each takes only an address that belongs to a sign-in it has open, so the copy
// of another profile never ends or refuses a sign-in that is not its own.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Says whether a handed-over address was taken.
    using UrlTaker = std::function<bool(const QUrl&)>;

    // "<runtimeDir>/corvane", or "<runtimeDir>/corvane-<profile>" with the profile's name
    // percent-encoded so that it cannot leave the folder. A copy whose data lies in a folder other
    // than the user's usual one (`dataHome` not empty: XDG_DATA_HOME pointed elsewhere, as the
    // demo does) adds "@" and a short digest of that folder: copies that keep their data apart run
    // apart, and neither hands its launch to the other.
    static QString socketPath(
        const QString& runtimeDir, const std::optional<QString>& profile, const QString& dataHome = {});
    // The same in the user's runtime folder, for the data folder in force.
    static QString socketPath(const std::optional<QString>& profile);

    SingleInstance(QString socketPath, std::shared_ptr<Sleeper> sleeper, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this copy is the one that runs: it now holds the lock and listens for later copies.
    // False when another live copy holds it.
    bool claim();
    bool isClaimed() const { return m_claimed; }
    // Tries to claim until the copy holding the lock has gone, for at most `wait`: a copy started
    // by an update finds the one that installed it still quitting. True once this copy holds it.
    QCoro::Task<bool> claimWithin(std::chrono::milliseconds wait);

    // Asks the running copy to come forward; true once it has answered. A copy that is still
    // starting is given a few tries; one that never answers gives false.
    QCoro::Task<bool> knock();
    // Hands an address on the application's own scheme to the running copy instead (the browser
    // started this copy with it); true once that copy has taken it, false when it refused it or
    // did not answer.
    QCoro::Task<bool> forward(QUrl url);
    // Offers the address to the copy of this profile, then to the copies of every other profile
    // running for the user in `runtimeDir`, until one takes it.
    QCoro::Task<bool> deliver(QUrl url, QString runtimeDir);

    // The sockets of the copies that may be running in `runtimeDir`, whatever their profile.
    static QStringList socketPaths(const QString& runtimeDir);

    // Decides what happens to an address a later copy hands over; without one nothing is taken.
    // Whoever takes it checks it: any program of this user can send one.
    void setUrlTaker(UrlTaker taker) { m_taker = std::move(taker); }

    // The address a copy was started with, when it is one on `scheme`; none for anything else.
    static std::optional<QUrl> schemeArgument(const QStringList& arguments, QStringView scheme);

    const QString& path() const { return m_path; }

Q_SIGNALS:
    // A later copy asked for the window.
    void raiseRequested();

private:
    void serve();
    // `tries`: a copy that is still starting is given a few; one of another profile, found by its
    // lock, is running already or not at all.
    static QCoro::Task<bool> send(QString path, std::shared_ptr<Sleeper> sleeper, QByteArray line, int tries);
    static QByteArray openLine(const QUrl& url);

    QString m_path;
    std::shared_ptr<Sleeper> m_sleeper;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
    bool m_claimed = false;
    UrlTaker m_taker;
};

} // namespace corvane
