/*
 * Gives a test a complete surrounding for one `AppModel` and drives that model. The constructor
 * makes the fakes and puts them in `services`, which `make()` passes to the model, so changes to
 * `services` and `joinPosting()` belong between the two. After that the model's requests go to the
 * fake web service, and `settle()` watches the shared network manager for open ones. `events()`
 * and `requests()` read back what the fake service recorded, and `relaunch()` empties that record
 * before the next model starts.
 */
#include "ModelRig.h"

#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "Core/StoreWatch.h"
#include "Core/Telemetry.h"
#include "Model/AccountState.h"

#include <QDir>
#include <QNetworkReply>
#include <QTest>

namespace corvane::test {

DriverClient& FakePosting::ensureDriver()
{
    calls.append(QStringLiteral("ensureDriver"));
    if (!driver)
        throw LoginItemError(QStringLiteral("no driver in this test"));
    return *driver;
}

// Members are initialised in the order the header declares them, which this list follows:
// `account` needs `web`, `sleeper` refers to `*clock`, and `settings` needs both `dir` and
// `storeWatch`. Moving a declaration can hand one of them an object not yet made.
ModelRig::ModelRig()
    : web(std::make_unique<FakeWebService>())
    , account(std::make_unique<FakeAccount>(*web))
    , clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC)))
    , sleeper(std::make_shared<SteppedSleeper>(*clock))
    , network(std::make_shared<QNetworkAccessManager>())
    , keychain(std::make_shared<Keychain>(QStringLiteral("corvane-test")))
    , storeWatch(std::make_shared<StoreWatch>())
    , settings(std::make_shared<Settings>(dir.filePath(QStringLiteral("config/settings.ini")), storeWatch))
    , telemetry(std::make_shared<Telemetry>())
    , desktop(std::make_shared<RecordingDesktop>())
    , prompter(std::make_shared<TestPrompter>())
    , posting(std::make_shared<FakePosting>())
    , assistant(std::make_shared<FakeAssistant>())
    , tutorial(std::make_shared<FakeTutorial>())
    , webAuth(std::make_shared<FakeWebAuth>())
    , loginItem(std::make_shared<RecordingLoginItem>())
{
    services.clock = clock;
    services.sleeper = sleeper;
    services.network = network;
    services.servers = ServerURLs{ web->base(), web->base() };
    services.keychain = keychain;
    services.settings = settings;
    services.storeWatch = storeWatch;
    services.telemetry = telemetry;
    services.dataRoot = dir.filePath(QStringLiteral("data"));
    services.version = QStringLiteral("1.4.0");
    services.executable = dir.filePath(QStringLiteral("bin/corvane"));
    services.tempDir = dir.filePath(QStringLiteral("tmp"));
    services.updateSite = web->base();
    services.desktop = desktop;
    services.prompter = prompter;
    services.loginItem = loginItem;
    services.webAuth = webAuth;
    services.tutorial = tutorial;
    // The model's own calls reach the fake from the start; the screens' only once a test joins it.
    services.posting.driver = posting;
    services.posting.recovery = posting;
    services.posting.autoPosting = posting;
    services.posting.queue = posting;
    services.posting.claude = posting;
    services.assistant = assistant;
    QDir().mkpath(services.tempDir);
    // The update check asks the fake service unless a test points it elsewhere.
    settings->setValue(QStringLiteral("CVUpdateFeed"), web->base().toString() + QStringLiteral("update.json"));
}

void ModelRig::joinPosting(const std::shared_ptr<ScreensPosting>& screens)
{
    PostingPorts& ports = services.posting;
    ports.send = screens;
    ports.status = screens;
    ports.interrupted = screens;
    ports.notices = screens;
    // The one port that the constructor also sets: `screens` replaces the fake here, so calls
    // through it reach the fake only if `screens` is the fake or hands them on.
    ports.claude = screens;
    ports.browserAccess = screens;
    ports.signIns = screens;
    ports.backupBrain = screens;
}

ModelRig::~ModelRig()
{
    m_model.reset();
}

AppModel& ModelRig::make()
{
    // The new model is built before the assignment destroys an old one, so a second `make()` has
    // two alive for a moment; `relaunch()` resets first to avoid that.
    m_model = std::make_unique<AppModel>(services);
    settle();
    return *m_model;
}

bool ModelRig::settle()
{
    // The manager is the parent of its replies, so its children are the requests to wait for. No
    // replies at all counts as settled, so a request the model has yet to send is not waited for.
    // A timeout only warns, and `make()` carries on regardless.
    const bool done = QTest::qWaitFor([this] {
        for (const QNetworkReply* reply : network->findChildren<QNetworkReply*>())
            if (!reply->isFinished())
                return false;
        return true;
    });
    QCoreApplication::processEvents();
    if (!done)
        qWarning("ModelRig: a request of the model is still open");
    return done;
}

AppModel& ModelRig::relaunch()
{
    m_model.reset();
    // Emptied between the two models, so later counts begin with the new launch. References to the
    // old model are dead by now; use the returned one.
    web->clearRequests();
    return make();
}

void ModelRig::storeKey(const QString& key, const QString& env)
{
    keychain->set(key, QStringLiteral("api-key-") + env);
}

void ModelRig::signInAndRefresh()
{
    storeKey();
    m_model->account().setApiKey(QStringLiteral("key-1"));
    await(m_model->reviewSync().refresh());
}

QList<QPair<QString, JSON>> ModelRig::events() const
{
    QList<QPair<QString, JSON>> found;
    for (const FakeRequest& request : web->requestsTo(QStringLiteral("ingest/capture/"))) {
        const JSON body = JSON::parse(request.body);
        found.append(qMakePair(body[u"event"].string().value_or(QString()), body[u"properties"]));
    }
    return found;
}

QStringList ModelRig::eventNames() const
{
    QStringList names;
    for (const auto& event : events())
        names.append(event.first);
    return names;
}

bool ModelRig::waitForEvent(const QString& name, int count) const
{
    // Counts the whole record at each poll, so events that came before the call count too: with
    // `count` 2, one earlier and one new event are enough.
    return QTest::qWaitFor([&] { return eventNames().count(name) >= count; });
}

QList<FakeRequest> ModelRig::requests(const QByteArray& method, const QString& pattern) const
{
    QList<FakeRequest> found;
    for (const FakeRequest& request : web->requestsTo(pattern))
        if (request.method == method)
            found.append(request);
    return found;
}

} // namespace corvane::test
