#pragma once

#include "Core/JSON.h"
#include "Core/Sleeper.h"
#include "Driver/DriverAnswer.h"
#include "Driver/DriverError.h"
#include "Driver/DriverMode.h"
#include "Driver/ToolResult.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

class QProcess;
class QTemporaryDir;

namespace corvane {

namespace detail {
struct DriverWaiting;
}

// The one object that finds, starts and speaks to the browser driver. It lives on the main
// thread; the event loop serialises everything it does, and its callers wait for it with
// co_await. It owns both driver processes and their pipes, and only `stop()` ends them.
class DriverClient : public QObject {
    Q_OBJECT

public:
    // How long the client waits for the driver, and how often it looks; tests shorten them.
    struct Timing {
        std::chrono::milliseconds socketWait{ 15000 };
        std::chrono::milliseconds socketPoll{ 100 };
        double handshakeTimeout = 30;
    };

    // `socketDirectory`: a folder only this user can enter (the application passes its support
    // folder). Without one the socket goes into the user's runtime folder.
    DriverClient(DriverMode mode, QString binary, QString hostBundleID, bool allowExistingProfile,
        std::optional<QString> socketDirectory = std::nullopt, QObject* parent = nullptr);
    ~DriverClient() override;

    // Where the driver program is: in embedded mode first beside our own executable
    // ("Driver/cua-driver", then "../libexec/corvane/cua-driver"), then in both modes
    // ~/.local/bin/cua-driver, then the PATH. Nothing when there is no executable copy.
    static std::optional<QString> locateBinary(DriverMode mode, const QString& applicationDir);
    // The folder in which the driver keeps its named browser profiles: CUA_DRIVER_PROFILES_DIR
    // when set, else "Corvane/CuaDriver/BrowserProfiles" under the XDG data folder.
    static QString profilesFolder();

    DriverMode mode() const { return m_mode; }
    const QString& binary() const { return m_binary; }
    const QString& socketPath() const { return m_socketPath; }
    bool isRunning() const { return m_isRunning; }
    const QString& lastStderr() const { return m_lastStderr; }

    // Starts the driver and opens the MCP conversation; returns at once when already running.
    QCoro::Task<void> start();
    // Ends both processes and fails every waiting call; fine at any time.
    void stop();
    // Stops, and ends once every driver process this client started has exited.
    QCoro::Task<void> stopAndWait();
    // How an outside MCP host starts its own MCP process of this driver. Starts nothing.
    DriverMCPLaunch mcpLaunch() const;

    // One tool call. A tool that fails on its own terms does not throw: see ToolResult::isError.
    QCoro::Task<ToolResult> call(QString name, JSON arguments, double timeout);

    void setTiming(Timing timing) { m_timing = timing; }
    // What the client waits with between its looks at the daemon's socket.
    void setSleeper(std::shared_ptr<Sleeper> sleeper) { m_sleeper = std::move(sleeper); }

private:
    QCoro::Task<void> launch();
    QCoro::Task<void> waitForSocket(quint64 generation);
    bool socketIsReady() const;
    QProcessEnvironment environment() const;
    void didExit(int status);
    void readStderr(QProcess* process);
    void retire(QProcess* process);

    QCoro::Task<JSON> rpc(QString method, JSON params, double timeout);
    void send(const JSON& message);
    void ingest(const QByteArray& data);
    void expire(qint64 id, const QString& method);
    void failAll(const DriverError& error);

    const DriverMode m_mode;
    const QString m_binary;
    const QString m_hostBundleID;
    const bool m_allowExistingProfile;
    QProcess* m_serveProc = nullptr;
    QProcess* m_mcpProc = nullptr;
    bool m_stdinOpen = false;
    DriverLines m_lines;
    qint64 m_nextID = 1;
    QMap<qint64, std::shared_ptr<detail::DriverWaiting>> m_pending;
    QString m_socketPath;
    std::unique_ptr<QTemporaryDir> m_privateSocketDir;
    bool m_isRunning = false;
    QString m_lastStderr;
    Timing m_timing;
    std::shared_ptr<Sleeper> m_sleeper = std::make_shared<TimerSleeper>();
    // Bumped by every stop(), so a start that is waiting for the daemon notices it was stopped.
    quint64 m_generation = 0;
    bool m_starting = false;
    // Stopped processes that have not exited yet.
    int m_retiring = 0;

Q_SIGNALS:
    void startSettled();
    // The last stopped process has exited.
    void retiredAll();
};

} // namespace corvane
