#pragma once

#include "API/FounderMessage.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

class DesktopBridge;
class DriverClient;
class ModelCore;

// The launch and the quit: the launch sequence and the five-minute loop after it, the chores
// they start with (the local MCP server, old proofs, open at login, the tutorial's probe, the
// checks a QA launch asks for), and the quit steps.
class StartupController : public QObject {
    Q_OBJECT
public:
    // The longest the quit waits for the browser driver to stop.
    static constexpr std::chrono::milliseconds driverWait{ 2000 };

    // What the launch starts in the other concerns.
    struct Calls {
        std::function<QCoro::Task<void>()> refresh;
        std::function<QCoro::Task<void>()> checkForUpdate;
        std::function<QCoro::Task<void>(bool)> checkFounderMessages;
        std::function<FounderMessage()> previewFounderMessage;
        std::function<void()> showNextFounderMessage;
        // The bridge through which the local MCP server's tools act on the model.
        std::function<std::shared_ptr<DesktopBridge>()> makeBridge;
    };

    StartupController(ModelCore& core, Calls calls, QObject* parent = nullptr);

    // Starts the model's one background task (the launch sequence, then the five-minute loop);
    // later calls change nothing.
    void startUp();
    void startMCP();
    void pruneProofs();
    void applyOpenAtLogin();
    // Why "Open at login" cannot take effect for this copy, if it cannot: only an installed copy
    // without a profile registers itself.
    enum class LoginItemBlock { none, notInstalled, profile };
    LoginItemBlock openAtLoginBlock() const;

    // The quit steps: what the stores hold in memory that their files lack is written, the local
    // MCP server and the local model runner stop, and the browser driver gets at most `driverWait`
    // to stop, without holding up the event loop that stopping it needs. A run in progress is not
    // stopped: the run journal tells the next launch about a run cut short.
    QCoro::Task<void> shutDown();

private:
    QCoro::Task<void> runInBackground();
    QCoro::Task<void> launchSequence();
    void sendLaunchEvents();
    QCoro::Task<void> probeTutorial();
    // Posting's browser driver, started; null without posting or when it would not start.
    QCoro::Task<DriverClient*> startedDriver();
    QCoro::Task<void> runDriverCheck(QString resultPath);
    QCoro::Task<void> runWindowCheck(QString resultPath, QString threadURL);
    QString posterFolder() const;
    QCoro::Task<void> waitForDriver();

    ModelCore& m_core;
    Calls m_calls;
    bool m_started = false;
};

} // namespace corvane
