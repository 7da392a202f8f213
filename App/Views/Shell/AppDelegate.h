#pragma once

#include <QCoroTask>
#include <QObject>
#include <functional>

namespace corvane {

class SettingsController;
class StartupController;

// The application's launch and quit. At launch it puts the user's look on the windows and starts
// the model's one background task (start-up, then the five-minute refresh loop). Closing the last
// window does not quit. At quit the model takes its quit steps (the local MCP server, the local
// model runner, the browser driver); then the application ends.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // `exit`: ends the event loop (QCoreApplication::quit in the application).
    AppDelegate(SettingsController& settingsController, StartupController& startupController,
        std::function<void()> exit, QObject* parent = nullptr);

    void didFinishLaunching();
    // Starts the quit steps once; a second request while they run changes nothing.
    void requestQuit();
    bool isQuitting() const { return m_quitting; }

    // The quit steps; `exit` follows them.
    QCoro::Task<void> quit();

Q_SIGNALS:
    // The quit steps are done and the loop is being ended.
    void quitStepsDone();

private:
    SettingsController& m_settingsController;
    StartupController& m_startupController;
    std::function<void()> m_exit;
    bool m_quitting = false;
};

} // namespace corvane
