#pragma once

#include "Core/Cancellation.h"
#include "Core/Sleeper.h"
#include "Model/Ports/BackupBrain.h"
#include "Sender/OpenAIStyleChat.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace corvane {

class GroupedProcess;

// The backup brain's side of the application: the small vision model's files and their download
// into the support folder, starting the `llama-server` runner that serves it on a loopback port
// and waiting until it answers, handing the posting engine a chat client for it, stopping it after
// a quiet spell or at quit, and ending runners left over from an earlier launch.
//
// The runner is started with a fresh random key that every request must carry, so no other
// program on this computer can use it. Lives on the main thread.
class LocalModel : public QObject, public BackupBrain {
    Q_OBJECT
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)

public:
    struct File {
        QString name;
        QUrl address;
    };

    struct Setup {
        // The application's support folder; the model lives in its "Brain" folder.
        QString supportDir;
        std::shared_ptr<QNetworkAccessManager> network;
        std::shared_ptr<Sleeper> sleeper = std::make_shared<TimerSleeper>();
        quint16 port = defaultPort;
        // Where the model files come from; empty: `defaultFiles()`.
        QList<File> files;
        // Bytes free for the user on the home folder's volume; none when it can't be told.
        std::function<std::optional<qint64>()> freeSpace;
        // Where else the runner may be installed, after "bin/llama-server" in the brain folder.
        QStringList runnerPlaces = defaultRunnerPlaces();
    };

    static constexpr quint16 defaultPort = 47830;
    // The two model files, in download order: the weights and the image projector.
    static QList<File> defaultFiles();
    static QStringList defaultRunnerPlaces();

    explicit LocalModel(Setup setup, QObject* parent = nullptr);
    // Stops the runner this object started.
    ~LocalModel() override;

    QString brainDir() const;
    // The runner program, if one is installed.
    std::optional<QString> runtime() const;
    // Both model files are in the brain folder and the runner is found.
    bool installed() const;
    // Bytes of everything under the brain folder; 0 without one.
    qint64 sizeOnDisk() const;
    bool downloading() const { return m_downloading; }
    State state() const override;

    // A chat client for the running model, starting the runner when needed (and waiting until it
    // answers, or 60 tries half a second apart). None when the model is not installed or the
    // runner cannot be started. Every call restarts the 300 s idle timer that stops the runner.
    QCoro::Task<std::shared_ptr<OpenAIStyleChat>> chat();
    // Ends the idle timer and the runner.
    void stop();
    // Fetches the missing model files; none when all went well, else a message for the user.
    QCoro::Task<std::optional<QString>> download() override;
    // Stops the runner and deletes the brain folder.
    void remove() override;
    // Ends runners of this brain folder that this process did not start (left by an earlier
    // launch). Only while none of our own runs.
    QCoro::Task<void> stopLeftovers();

    // The runner's command line for a brain folder (exposed for its tests).
    static QStringList runnerArguments(const QString& brainDir, quint16 port);
    // Whether a process command line is a runner serving a model of `brainDir`.
    static bool isRunnerOf(const QString& commandLine, const QString& brainDir);

Q_SIGNALS:
    void downloadingChanged();
    // Bytes of the file being fetched, of `files` in all; `total` is -1 while unknown.
    void downloadProgress(int file, int files, qint64 received, qint64 total);

private:
    bool serverRunning() const;
    void restartIdleTimer();
    QCoro::Task<void> idleStop(std::shared_ptr<CancellationToken> token);
    QCoro::Task<void> waitUntilHealthy();
    QCoro::Task<bool> fetch(File file, int index);
    void setDownloading(bool on);

    Setup m_setup;
    std::unique_ptr<GroupedProcess> m_server;
    std::shared_ptr<CancellationToken> m_idle;
    QString m_key; // the running runner's key
    bool m_downloading = false;
};

} // namespace corvane
