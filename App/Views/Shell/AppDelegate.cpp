/*
 * Turns launch into applied appearance plus model start-up, and a quit into an awaited model
 * shutdown, the quitStepsDone signal and then the exit function, in that order.
 */
#include "Views/Shell/AppDelegate.h"

#include "Core/DetachedTask.h"
#include "Model/SettingsController.h"
#include "Model/StartupController.h"

namespace corvane {

AppDelegate::AppDelegate(SettingsController& settingsController, StartupController& startupController,
    std::function<void()> exit, QObject* parent)
    : QObject(parent)
    , m_settingsController(settingsController)
    , m_startupController(startupController)
    , m_exit(std::move(exit))
{
}

void AppDelegate::didFinishLaunching()
{
    m_settingsController.applyAppearance();
    // The model starts its background task only once, however often this is called.
    m_startupController.startUp();
}

void AppDelegate::requestQuit()
{
    if (m_quitting)
        return;
    runDetached(quit(), "The quit");
}

QCoro::Task<void> AppDelegate::quit()
{
    if (m_quitting)
        co_return;
    // Set before the first suspension and never cleared, so a request arriving while shutDown() is
    // still awaited returns early.
    m_quitting = true;
    co_await m_startupController.shutDown();
    Q_EMIT quitStepsDone();
    if (m_exit)
        m_exit();
}

} // namespace corvane
