// The launch sequence, the five-minute loop and the chores they start with.
#include "Browser/BrowserChoice.h"
#include "Browser/ProfileBrowserSession.h"
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "Core/Telemetry.h"
#include "Driver/DriverClient.h"
#include "MCP/LocalMCPServer.h"
#include "Model/AppModel.h"
#include "Model/Fetch.h"
#include "Model/FounderController.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/AssistantPort.h"
#include "Model/Ports/LoginItem.h"
#include "Model/Ports/OnboardingPort.h"
#include "Model/Ports/PostingPort.h"

#include <QDir>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <malloc.h>

namespace corvane {

namespace {

// Runs the launch steps once, then refreshes every five minutes for as long as the model lives.
// startUp starts one background coroutine, which awaits launchSequence before its loop; the order
// inside matters, since leftover drivers must be gone before anything can start a run. The QA
// checks at the end of the launch run only when a setting names a result file, and they write
// their outcome there. startMCP is also called when the user turns the server on, so it copes with
// being called again. Coroutines here hold a QPointer and check it after waiting.
constexpr std::chrono::milliseconds afterUpdatePause{ 2500 };
constexpr std::chrono::seconds loopGap{ 300 };
// Twelve passes of 300 seconds make about one hour between update checks.
constexpr int updateEveryPasses = 12;
// A proof has to meet both limits to stay: among the newest 300, and no older than 60 days.
constexpr int proofsKept = 300;
constexpr qint64 proofDays = 60;

void writeResult(const QString& path, const QString& text)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader waiting for
    // the path never sees half a result. If the file can't be opened, nothing is written.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.commit();
    }
}

QString readable(const ClaudePostResult& result)
{
    switch (result.kind) {
    case ClaudePostResult::Kind::posted:
        return QStringLiteral("posted(") + result.commentURL.value_or(QString()) + u')';
    case ClaudePostResult::Kind::couldNot:
        return QStringLiteral("couldNot(") + result.text + u')';
    case ClaudePostResult::Kind::unavailable:
        // Leaves the switch for the return below, so the function has a result on every path. A
        // posted result without a link reads posted().
        break;
    }
    return QStringLiteral("unavailable(") + result.text + u')';
}

JSON::Object signedIn(bool on)
{
    return JSON::Object{ { QStringLiteral("signed_in"), on } };
}

JSON::Object installed(const QString& version)
{
    return JSON::Object{ { QStringLiteral("version"), version } };
}

JSON::Object updated(const QString& from, const QString& to)
{
    return JSON::Object{ { QStringLiteral("from"), from }, { QStringLiteral("to"), to } };
}

JSON::Object toolProperty(const QString& tool)
{
    return JSON::Object{ { QStringLiteral("tool"), tool } };
}

} // namespace

void AppModel::startUp()
{
    // A second call would start a second loop beside the first.
    if (m_started)
        return;
    m_started = true;
    runInBackground();
}

QCoro::Task<void> AppModel::runInBackground()
{
    const QPointer<AppModel> self(this);
    co_await launchSequence();
    // Nothing ends this loop but the end of the process, or of the model.
    for (int pass = 1; self; ++pass) {
        // Idle until the next pass: what the last one read and dropped (every lead, parsed anew)
        // goes back to the system instead of waiting in the allocator's pools. Once the pass's
        // replies, deleted later, are gone.
        QTimer::singleShot(0, this, [] { malloc_trim(0); });
        try {
            // No stop token is passed, and an interrupted sleep only means that the next pass
            // comes early.
            co_await m_services.sleeper->sleep(loopGap);
        } catch (const CancelledError&) {
        }
        if (!self)
            co_return;
        co_await refresh();
        // True on passes 12, 24 and so on. The launch has already made its own check, so the first
        // hour needs none.
        if (self && pass % updateEveryPasses == 0)
            co_await m_founderController->checkForUpdate();
    }
}

QCoro::Task<void> AppModel::launchSequence()
{
    const QPointer<AppModel> self(this);
    Settings& defaults = *m_services.settings;
    if (defaults.boolean(QStringLiteral("CVAfterUpdate")).value_or(false)) {
        // The copy that updated us is still quitting.
        try {
            co_await m_services.sleeper->sleep(afterUpdatePause);
        } catch (const CancelledError&) {
        }
        if (!self)
            co_return;
    }
    if (m_services.posting) {
        // Comes ahead of the MCP server and the recovery of an interrupted run, both of which come
        // later in this sequence.
        m_services.posting->stopLeftovers();
        // Before anything can start a run: a driver a killed copy left keeps the browser profile.
        co_await m_services.posting->endLeftoverDriver();
        if (!self)
            co_return;
    }
    // Started before the first request to the service, so a slow or unreachable server doesn't
    // hold it back.
    startMCP();
    pruneProofs();
    co_await loadServerConfig();
    if (!self)
        co_return;
    m_services.telemetry->reportPreviousCrash(m_supportDir);
    sendLaunchEvents();
    applyOpenAtLogin();
    co_await refresh();
    if (!self)
        co_return;

    // Asked only of a signed-in user who hasn't agreed yet, and not in test mode.
    if (m_account->apiKey() && !postingTermsAgreed() && !prefs().testMode)
        m_posting->setShowPostingTerms(true);
    // Not awaited: the answer may come at any time, and the steps below don't depend on it.
    if (!m_navigation->tutorialAvailable())
        probeTutorial();
    // The preview takes the place of the real check, so the two don't mix in the same list.
    if (defaults.boolean(QStringLiteral("CVPreviewFounderMessage")).value_or(false)) {
        QList<FounderMessage> preview;
        preview.append(m_founderController->previewFounderMessage());
        m_notices->setFounderMessages(preview);
        m_founderController->showNextFounderMessage();
    } else {
        co_await m_founderController->checkFounderMessages(true);
        if (!self)
            co_return;
    }
    if (m_services.posting) {
        co_await m_services.posting->recoverInterruptedRun();
        if (!self)
            co_return;
    }
    co_await m_founderController->checkForUpdate();
    if (!self)
        co_return;
    if (m_services.posting)
        co_await m_services.posting->runRealTestIfAsked();
    if (!self)
        co_return;

    // The setting's value is the path the result is written to. Without it the check is skipped.
    if (const std::optional<QString> path = defaults.string(QStringLiteral("CVClaudeDriverCheck")))
        co_await runDriverCheck(*path);
    if (!self)
        co_return;
    const std::optional<QString> windowPath = defaults.string(QStringLiteral("CVWindowCheck"));
    const std::optional<QString> windowURL = defaults.string(QStringLiteral("CVWindowCheckURL"));
    // Needs both settings: one says where the result goes, the other which thread to open.
    if (windowPath && windowURL)
        co_await runWindowCheck(*windowPath, *windowURL);
}

void AppModel::sendLaunchEvents()
{
    track(QStringLiteral("app_opened"), signedIn(m_account->apiKey().has_value()));
    const QString version = launchVersion();
    Settings& defaults = *m_services.settings;
    const std::optional<QString> last = defaults.string(QStringLiteral("cv.last-version"));
    // No stored version means a first run. Any difference counts as an update, in either
    // direction: 1.2 stored and 1.3 running sends app_updated from 1.2 to 1.3.
    if (!last)
        track(QStringLiteral("app_installed"), installed(version));
    else if (*last != version)
        track(QStringLiteral("app_updated"), updated(*last, version));
    // Written after the comparison. Before it, the two would always match and neither event would
    // be sent.
    defaults.setValue(QStringLiteral("cv.last-version"), version);
}

QCoro::Task<void> AppModel::probeTutorial()
{
    const QPointer<AppModel> self(this);
    TutorialPort* tutorial = m_services.tutorial.get();
    if (!tutorial)
        co_return;
    const bool available = co_await tutorial->isAvailable();
    if (!self)
        co_return;
    m_navigation->setTutorialAvailable(available);
    // The dock opens by itself only if the tutorial is available and unfinished, the user hasn't
    // closed the dock, and test mode is off.
    if (available && !prefs().testMode
        && !m_services.settings->boolean(QStringLiteral("CVTutorialDockClosed")).value_or(false)
        && !tutorial->allDone())
        m_navigation->setShowTutorialDock(true);
}

QString AppModel::posterFolder() const
{
    return QDir(m_supportDir).filePath(QStringLiteral("Claude/poster"));
}

QCoro::Task<void> AppModel::runDriverCheck(QString resultPath)
{
    const QPointer<AppModel> self(this);
    QDir().mkpath(posterFolder());
    // Stands unless the driver starts, so whoever waits for the file gets an answer in that case
    // too.
    QString result = QStringLiteral("FAIL driver didn't start");
    DriverClient* driver = nullptr;
    try {
        if (m_services.posting) {
            driver = &m_services.posting->ensureDriver();
            co_await driver->start();
        }
    } catch (...) {
        // The pointer was set before start could throw, so it has to be cleared again to mark the
        // failure.
        driver = nullptr;
    }
    if (!self)
        co_return;
    if (driver)
        result = co_await m_services.posting->qaDriverCheck(driver->mcpLaunch(), posterFolder());
    writeResult(resultPath, result);
}

// Goes further than runDriverCheck: after starting the driver it opens the browser window and
// hands claudePost a post marked checkOnly. Each failure on the way writes its own FAIL line and
// ends the check.
QCoro::Task<void> AppModel::runWindowCheck(QString resultPath, QString threadURL)
{
    const QPointer<AppModel> self(this);
    QDir().mkpath(posterFolder());
    DriverClient* driver = nullptr;
    try {
        if (m_services.posting) {
            driver = &m_services.posting->ensureDriver();
            co_await driver->start();
        }
    } catch (...) {
        driver = nullptr;
    }
    if (!self)
        co_return;
    if (!driver) {
        writeResult(resultPath, QStringLiteral("FAIL driver didn't start"));
        co_return;
    }
    const DriverMCPLaunch launch = driver->mcpLaunch();
    ClaudePost post(Site::reddit, threadURL, QStringLiteral("Corvane QA check, not a real reply"),
        BrowserChoice::corvaneProfile(QStringLiteral("Corvane")).label(),
        QDir(posterFolder()).filePath(QStringLiteral("check.png")));
    // Must be set before the post is handed over: it is what marks this one as a check.
    post.checkOnly = true;
    std::optional<std::pair<qint64, qint64>> window;
    try {
        // An exception leaves window empty, which is reported below just like a window that didn't
        // open.
        window = co_await ProfileBrowserSession::openCorvaneWindow(*driver, QStringLiteral("Corvane"));
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!window) {
        writeResult(resultPath, QStringLiteral("FAIL Corvane window didn't open"));
        co_return;
    }
    post.windowPid = window->first;
    post.windowID = window->second;
    const ClaudePostResult result = co_await m_services.posting->claudePost(post, launch, posterFolder(), 180);
    // Two lines, such as "window pid 812 id 44" and then "result couldNot(...)".
    writeResult(resultPath,
        QStringLiteral("window pid ") + QString::number(window->first) + QStringLiteral(" id ")
            + QString::number(window->second) + QStringLiteral("\nresult ") + readable(result));
}

void AppModel::startMCP()
{
    // Makes repeated calls harmless: a running server is kept, and nothing starts while the
    // preference is off.
    if (!prefs().mcpEnabled || m_mcpServer || !m_services.assistant)
        return;
    Keychain& keychain = *m_services.keychain;
    std::optional<QString> token = keychain.get(mcpTokenAccount());
    if (!token) {
        token = Keychain::randomToken(32);
        keychain.set(token, mcpTokenAccount());
    }
    const quint16 port = prefs().mcpPort;
    // The workspace gets the same port and token as the server created below, so the two agree.
    m_services.assistant->prepareWorkspace(port, *token);

    // A token written later takes effect at the next request, without a restart.
    std::shared_ptr<LocalMCPServer> server = LocalMCPServer::create(port, m_services.assistant->makeBridge(*this),
        [keychain = m_services.keychain] { return keychain->get(mcpTokenAccount()); });
    server->serverVersion = launchVersion();
    server->setClock(m_services.clock);
    // Holds the telemetry object itself and not the model, so the callback doesn't depend on the
    // model's lifetime.
    server->analytics = [telemetry = m_services.telemetry](const QString& event, const JSON::Object& properties) {
        telemetry->capture(event, properties);
    };
    server->onCall = [self = QPointer<AppModel>(this)](const QString& tool) {
        if (!self)
            return;
        // Read before the call is recorded on the next line; afterwards it would never look like
        // the first. Later calls only update the tool and the time.
        const bool first = !self->m_notices->lastClaudeCall();
        self->m_notices->setLastClaudeCall(ClaudeCall{ tool, self->now() });
        if (first)
            self->track(QStringLiteral("claude_connected"), toolProperty(tool));
    };
    try {
        server->start();
    } catch (const std::exception& error) {
        // The server that failed is dropped and m_mcpServer stays empty, so a later call can try
        // again.
        m_notices->setMcpError(
            ModelTexts::couldNotOpenPort() + QString::number(port) + QStringLiteral(": ") + describe(error));
        return;
    }
    // Stored only once it has started, so a server found in the member is one whose start
    // succeeded.
    setMcpServer(server);
    m_notices->setMcpError(std::nullopt);
}

void AppModel::pruneProofs()
{
    const QDir proofs(QDir(m_supportDir).filePath(QStringLiteral("Proof")));
    if (!proofs.exists())
        return;
    QList<QFileInfo> dated;
    for (const QFileInfo& entry :
        proofs.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // Entries without a valid date are left out of the list and therefore never deleted, as
        // their age can't be judged.
        if (entry.lastModified().isValid())
            dated.append(entry);
    }
    // Newest first, so the index in the loop below is also the entry's rank.
    std::sort(dated.begin(), dated.end(),
        [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    const QDateTime oldest = now().addSecs(-proofDays * 24 * 3600);
    for (qsizetype i = 0; i < dated.size(); ++i) {
        const QFileInfo& entry = dated.at(i);
        // With 320 entries, those at index 300 to 319 go even if they are from today, and one at
        // index 10 goes if it is 70 days old.
        if (i < proofsKept && entry.lastModified() >= oldest)
            continue;
        // isDir follows links, so a link to a folder is removed as a link. Clearing it recursively
        // would empty the folder it points to.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

AppModel::LoginItemBlock AppModel::openAtLoginBlock() const
{
    // Checked first: a run with a profile reports that reason whether or not a login item could
    // apply.
    if (m_services.profile)
        return LoginItemBlock::profile;
    const LoginItem* item = m_services.loginItem.get();
    return item && item->applies() ? LoginItemBlock::none : LoginItemBlock::notInstalled;
}

void AppModel::applyOpenAtLogin()
{
    LoginItem* item = m_services.loginItem.get();
    if (openAtLoginBlock() != LoginItemBlock::none || !item)
        return;
    const bool wanted = prefs().openAtLogin;
    try {
        // Writes only when the system's state differs from the preference, so an ordinary launch
        // changes nothing.
        if (wanted && !item->isEnabled())
            item->setEnabled(true);
        else if (!wanted && item->isEnabled())
            item->setEnabled(false);
    } catch (const std::exception&) {
        if (wanted)
            say(ModelTexts::loginItemRefused(), true, false);
    }
}

} // namespace corvane
