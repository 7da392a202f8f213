#include "PostingRig.h"

#include "Assistant/Assistant.h"
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "MCP/LocalMCPServer.h"
#include "Model/PostingState.h"
#include "Model/ReviewQuery.h"
#include "Model/StartupController.h"
#include "Posting/ClaudeDriver.h"
#include "Review/ApprovalStore.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace corvane::test {

// The recorders are kept as members and also handed to the service, so a test reads the very
// objects the service writes to.
PostingRig::PostingRig()
    : panel(std::make_shared<RecordingPanel>())
    , inhibitor(std::make_shared<RecordingInhibitor>())
    , notifier(std::make_shared<RecordingNotifier>())
    , driver(std::make_unique<FakeDriver>())
{
    services.inhibitor = inhibitor;
    services.notifier = notifier;
    QDir(programDir.path()).mkpath(QStringLiteral("Driver"));
    QFile::link(FakeDriver::binary(), programDir.filePath(QStringLiteral("Driver/cua-driver")));
    parts.panel = panel;
    parts.applicationDir = programDir.path();
    parts.browserRunning = [](const QString&) { return true; };
    claudeAnswer = [](const ClaudePost&) { return ClaudePostResult::posted(); };
    // `claudeAnswer` is looked up on each run, so a test can swap it after make(). The post is
    // recorded before it is answered. The lambda holds `this`, so the rig must outlive any run.
    parts.claudeRun = [this](ClaudePost post, DriverMCPLaunch, QString,
                          std::chrono::milliseconds) -> QCoro::Task<ClaudePostResult> {
        claudePosts.append(post);
        co_return claudeAnswer(post);
    };
}

// Resets the driver while the fake driver and the program folder, both members, still exist.
// `service` is null when make() was never called.
PostingRig::~PostingRig()
{
    if (service)
        service->engine().resetDriver();
}

// The ports must be in `services` before the model is built, and attach() needs the finished
// model, hence the two steps. The assistant is created only here, which is why `servesMCP` has to
// be set beforehand.
AppModel& PostingRig::make()
{
    service = std::make_shared<PostingService>(services, parts);
    services.posting = service->ports();
    if (servesMCP)
        services.assistant = std::make_shared<Assistant>(AppModel::supportFolder(services.dataRoot, services.profile),
            ClaudeDriver::terminal(ClaudeDriver::makeContext(services, QString(), URLPolicy())));
    AppModel& made = ModelRig::make();
    service->attach(made.postingInputs());
    startMCP();
    return made;
}

// The old engine lets go of its driver before a new service replaces it. `claudePosts` isn't
// cleared, so its count runs on across the relaunch.
AppModel& PostingRig::relaunch()
{
    if (service)
        service->engine().resetDriver();
    service = std::make_shared<PostingService>(services, parts);
    services.posting = service->ports();
    AppModel& made = ModelRig::relaunch();
    service->attach(made.postingInputs());
    startMCP();
    return made;
}

void PostingRig::startMCP()
{
    if (!servesMCP)
        return;
    model().updatePrefs([](Prefs& prefs) {
        prefs.mcpEnabled = true;
        // Port 0 leaves the choice of a free port to the system; callTool() asks the server which
        // one it got.
        prefs.mcpPort = 0;
    });
    model().startupController().startMCP();
}

JSON PostingRig::callTool(const QString& name, const QByteArray& arguments)
{
    const std::shared_ptr<LocalMCPServer> server = model().mcpServer();
    if (!server)
        return JSON();
    QNetworkAccessManager client;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/mcp").arg(server->listeningPort())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json, text/event-stream");
    request.setRawHeader(
        "Authorization", "Bearer " + keychain->get(AppModel::mcpTokenAccount()).value_or(QString()).toUtf8());
    // `arguments` is spliced in as raw JSON: the name "x" with "{}" gives
    // `"params":{"name":"x","arguments":{}}`.
    const QByteArray body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + name.toUtf8()
        + R"(","arguments":)" + arguments + "}}";
    QNetworkReply* answer = client.post(request, body);
    // The wait keeps the event loop turning, which the request needs to make progress. After 20 s
    // it gives up and an empty body is parsed instead.
    const bool answered = QTest::qWaitFor([answer] { return answer->isFinished(); }, 20000);
    const QByteArray received = answered ? answer->readAll() : QByteArray();
    delete answer;
    return JSON::parse(received)[u"result"];
}

void PostingRig::seed(const QList<QPair<QString, QString>>& leads, bool approved)
{
    account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
    for (const auto& [id, source] : leads)
        account->addLead(FakeAccount::lead(id, QStringLiteral("p1"), source,
            approved ? QStringLiteral("approved") : QStringLiteral("new"), QStringLiteral("Reply to ") + id));
    signInAndRefresh();
    if (approved)
        for (const auto& entry : leads)
            model().approvals().approve(*model().reviewQuery().lead(entry.first), QStringLiteral("test"), clock->now());
    // Forgets the requests made by sign-in and refresh, so a test sees only those it causes
    // itself.
    web->clearRequests();
}

void PostingRig::ready()
{
    settings->setValue(QStringLiteral("CVPostingTerms"), QStringLiteral("2026-12-06"));
    settings->setValue(QStringLiteral("CVBrain"), QStringLiteral("claude"));
    model().updatePrefs([](Prefs& prefs) {
        prefs.browserChosen = true;
        prefs.browser = BrowserChoice::existing(QStringLiteral("Chromium"));
        Limits limits;
        for (const Site site : allSites)
            limits.sites.insert(site, SiteLimit{ 10, 0, std::nullopt });
        prefs.limits = limits;
    });
}

void PostingRig::approve(const QString& id)
{
    account->changeLead(id, QJsonObject{ { QStringLiteral("status"), QStringLiteral("approved") } });
    // The refresh brings the new status into the model first, since the approval below is made on
    // the loaded lead. `id` must therefore be a lead that the refresh loads.
    await(model().reviewSync().refresh());
    model().approvals().approve(*model().reviewQuery().lead(id), QStringLiteral("test"), clock->now());
}

// Returns false if the run is still going after 20 s, without trying to settle. With no run in
// progress it goes straight to settle().
bool PostingRig::waitForRunEnd()
{
    const bool ended = QTest::qWaitFor([this] { return !state().isSending(); }, 20000);
    return ended && settle();
}

// Reads only the first content element, and gives a null JSON when there is none.
JSON PostingRig::toolText(const JSON& result)
{
    const JSON* first = result[u"content"].element(0);
    return first ? (*first)[u"text"] : JSON();
}

} // namespace corvane::test
