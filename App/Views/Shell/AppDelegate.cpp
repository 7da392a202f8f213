#include "Views/Shell/AppDelegate.h"

#include "Core/Sleeper.h"
#include "MCP/LocalMCPServer.h"
#include "Model/AppModel.h"
#include "Model/Ports/PostingPort.h"
#include "Model/SettingsController.h"

#include <QCoroSignal>
#include <QPointer>

namespace corvane {

namespace {

// Settles once, by whichever of the racers gets there first.
class FirstOf : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isSettled() const { return m_settled; }
    void settle()
    {
        if (m_settled)
            return;
        m_settled = true;
        Q_EMIT settled();
    }

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
};

QCoro::Task<void> resetThenSettle(std::shared_ptr<PostingPort> posting, QPointer<FirstOf> race)
{
    co_await posting->resetDriver();
    if (race)
        race->settle();
}

QCoro::Task<void> sleepThenSettle(std::shared_ptr<Sleeper> sleeper, QPointer<FirstOf> race)
{
    try {
        co_await sleeper->sleep(AppDelegate::driverWait);
    } catch (const std::exception&) {
    }
    if (race)
        race->settle();
}

} // namespace

AppDelegate::AppDelegate(AppModel& model, std::function<void()> exit, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_exit(std::move(exit))
{
}

void AppDelegate::didFinishLaunching()
{
    m_model.settingsController().applyAppearance();
    // The model starts its background task only once, however often this is called.
    m_model.startUp();
}

void AppDelegate::requestQuit()
{
    if (m_quitting)
        return;
    quit();
}

QCoro::Task<void> AppDelegate::quit()
{
    if (m_quitting)
        co_return;
    m_quitting = true;
    // A run in progress is not stopped and nothing is saved here: the stores are written as they
    // change, and the run journal tells the next launch about a run cut short.
    if (const std::shared_ptr<LocalMCPServer> server = m_model.mcpServer()) {
        server->stop();
        m_model.setMcpServer(nullptr);
    }
    if (PostingPort* posting = m_model.services().posting.get())
        posting->stopModelRunner();
    co_await waitForDriver();
    Q_EMIT quitStepsDone();
    if (m_exit)
        m_exit();
}

QCoro::Task<void> AppDelegate::waitForDriver()
{
    std::shared_ptr<PostingPort> posting = m_model.services().posting;
    if (!posting)
        co_return;
    // Both racers run on this event loop: waiting here suspends, so a driver that stops in time
    // ends the wait at once, and one that hangs is left behind after the bound.
    auto* race = new FirstOf(this);
    const QPointer<FirstOf> guard(race);
    resetThenSettle(posting, guard);
    if (!race->isSettled())
        sleepThenSettle(m_model.services().sleeper, guard);
    if (!race->isSettled())
        co_await qCoro(race, &FirstOf::settled);
    race->deleteLater();
}

} // namespace corvane

#include "AppDelegate.moc"
