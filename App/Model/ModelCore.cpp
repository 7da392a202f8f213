#include "Model/ModelCore.h"

#include "Core/DetachedTask.h"
#include "Core/FileBox.h"
#include "Core/FileWrite.h"
#include "Core/Keychain.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Core/Settings.h"
#include "Core/SiteTimers.h"
#include "Core/StoreWatch.h"
#include "Core/Telemetry.h"
#include "Core/URLAppending.h"
#include "MCP/LocalMCPServer.h"
#include "Model/AccountState.h"
#include "Model/Fetch.h"
#include "Model/FindState.h"
#include "Model/ModelTexts.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/ClaudeAccess.h"
#include "Model/Ports/ClaudeMessage.h"
#include "Model/Ports/Desktop.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/ReviewState.h"
#include "Model/StoreNotices.h"
#include "Review/ApprovalStore.h"
#include "Sender/RunJournal.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimeZone>
#include <algorithm>

namespace corvane {

namespace {

const QString testModeKey = QStringLiteral("CVTestMode");
const QString testModeUnreadKey = QStringLiteral("CVTestModeUnread");

// The stores' files in the support folder.
const QString prefsFile = QStringLiteral("prefs.json");
const QString approvalsFile = QStringLiteral("approvals.json");
const QString sendLogFile = QStringLiteral("sent-log.json");
const QString siteTimersFile = QStringLiteral("site-timers.json");
const QString journalFile = QStringLiteral("run-journal.json");
const QString needsYouFile = QStringLiteral("needs-you.json");
const QString claudeMessagesFile = QStringLiteral("Claude/messages.json");

// The folder holds the account's approvals, post history and proof screenshots: the user's own.
void makePrivateFolder(const QString& path)
{
    if (QDir().mkpath(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

void ModelCore::removeLeftoverWrites(const QString& supportDir)
{
    for (const QString& file :
        { prefsFile, approvalsFile, sendLogFile, siteTimersFile, journalFile, needsYouFile, claudeMessagesFile })
        corvane::removeLeftoverWrites(QDir(supportDir).filePath(file));
}

QString ModelCore::supportFolder(const QString& dataRoot, const std::optional<QString>& profile)
{
    const QString name = profile ? QStringLiteral("Corvane-Profile-") + *profile : QStringLiteral("Corvane");
    return QDir(dataRoot).filePath(name);
}

QString ModelCore::privateTempDir()
{
    return qEnvironmentVariableIsEmpty("TMPDIR") ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                                 : QDir::tempPath();
}

QStringList ModelCore::keychainAccounts()
{
    QStringList accounts;
    for (const ServerEnv env : allServerEnvs)
        accounts.append(QStringLiteral("api-key-") + rawValue(env));
    accounts.append(mcpTokenAccount());
    return accounts;
}

ModelCore::ModelCore(AppServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_account(new AccountState(this))
    , m_review(new ReviewState(this))
    , m_finding(new FindState(this))
    , m_posting(new PostingState(this))
    , m_notices(new NoticeState(this))
    , m_navigation(new NavigationState(this))
{
    const std::shared_ptr<StoreWatch>& watch = m_services.storeWatch;
    Settings& defaults = *m_services.settings;
    const bool hasProfile = m_services.profile.has_value();

    m_supportDir = supportFolder(m_services.dataRoot, m_services.profile);
    makePrivateFolder(m_supportDir);
    // Listening before the stores open: a damaged file is reported as it is found.
    m_storeNotices = std::make_unique<StoreNotices>(m_supportDir, defaults.filePath());
    connect(watch.get(), &StoreWatch::reported, this, [this](const StoreEvent& event) { storeReported(event); });
    connect(m_notices, &NoticeState::said, this, [this](const QString& text) {
        // Each toast clears only its own text, so a newer one keeps its full time.
        delayed(std::chrono::seconds(4), [this, text] {
            if (m_notices->toast() == text)
                m_notices->setToast(std::nullopt);
        });
    });
    // The settings file was opened before this model could listen.
    if (const std::optional<StoreEvent>& damage = defaults.damage())
        storeReported(*damage);

    m_prefsBox = std::make_unique<FileBox<QJsonValue>>(QDir(m_supportDir).filePath(prefsFile), QJsonValue(), watch);
    Prefs working = Prefs::decode(m_prefsBox->value(), hasProfile);

    std::optional<ServerEnv> serverOverride;
    if (const std::optional<QString> server = defaults.string(QStringLiteral("CVServer")))
        serverOverride = serverEnvFromRawValue(*server);
    // An override that cannot be read is no answer either way: the mode stays as the preferences
    // have it, and nothing goes to real sites until the user chooses.
    const std::optional<bool> testMode = defaults.boolean(testModeKey);
    if (testMode)
        working.testMode = *testMode;
    const bool testModeUnread = !testMode
        && (defaults.contains(testModeKey) || defaults.mayHaveLost(testModeKey)
            || defaults.boolean(testModeUnreadKey).value_or(false));
    if (const std::optional<QString> driver = defaults.string(QStringLiteral("CVDriver")))
        if (const std::optional<DriverMode> mode = driverModeFromRawValue(*driver))
            working.driverMode = *mode;
    // Dark became the default look once; a stored "follow the system" from before is moved to
    // dark that one time, and a later choice of the system look stays.
    if (!defaults.boolean(QStringLiteral("CVDarkDefault1313")).value_or(false)) {
        defaults.setValue(QStringLiteral("CVDarkDefault1313"), true);
        if (working.appearance == Appearance::system) {
            working.appearance = Appearance::dark;
            m_prefsBox->update([hasProfile](QJsonValue& stored) {
                Prefs asRead = Prefs::decode(stored, hasProfile);
                asRead.appearance = Appearance::dark;
                stored = asRead.toJson();
            });
        }
    }
    // The overrides above live in memory only, until the next change of a setting saves them.
    m_preferences = new PreferencesState(
        working,
        [this](const Prefs& prefs) { m_prefsBox->update([&prefs](QJsonValue& stored) { stored = prefs.toJson(); }); },
        this);
    m_preferences->setServerOverride(serverOverride);
    // Without the profile's name the main profile opened: the user hears it wherever they are.
    if (!hasProfile && defaults.mayHaveLost(QStringLiteral("CVProfile")))
        m_storeNotices->addNote(ModelTexts::profileMayBeLost());
    setTestModeUnread(testModeUnread);

    const QDir support(m_supportDir);
    m_approvals = std::make_unique<ApprovalStore>(support.filePath(approvalsFile), watch);
    m_log = std::make_unique<SendLog>(support.filePath(sendLogFile), watch, now());
    const QTimeZone calendar = QTimeZone::systemTimeZone();
    if (m_log->unknownPostsSince(now().toTimeZone(calendar).date().startOfDay(calendar))) {
        m_storeNotices->capsHeldToday();
        m_notices->setStoreNotice(m_storeNotices->text());
    }
    m_siteTimers = std::make_unique<SiteTimers>(support.filePath(siteTimersFile), watch);
    m_journal = std::make_unique<RunJournal>(support.filePath(journalFile), watch);
    m_needsYouStore = std::make_unique<NeedsYouStore>(support.filePath(needsYouFile), watch);

    m_needsYouStore->fixMislabeledClaudeSignIns();
    m_needsYouStore->closeMissingBrainRows();
    // A lost "check whether it went up" item would let its reply go out again. One whose lead can
    // still be read is made again; when that cannot be told, nothing is sent until the user has
    // been asked about each approved reply, once they have loaded.
    const QString aside = QDir::toNativeSeparators(m_needsYouStore->damage().aside);
    if (const std::optional<QList<NeedsYouStore::LostHold>> lost = m_needsYouStore->lostHolds()) {
        for (const NeedsYouStore::LostHold& hold : *lost)
            m_needsYouStore->add(NeedsYou(NeedsYou::Kind::interrupted, hold.leadID, hold.site, hold.url,
                ModelTexts::heldAfterLoss(aside), now()));
    } else {
        m_needsYouStore->add(NeedsYou(NeedsYou::Kind::interrupted, std::nullopt, std::nullopt, std::nullopt,
            ModelTexts::holdsLost(aside), now()));
    }
    // A question whether a reply went up that the post history answers: earlier launches asked
    // it about a reply recorded as posted when a kill had cut off only the journal's end of the
    // post. Its lead shows as sent, so nothing lists the item and nothing would ever close it.
    const QSet<QString> posted = m_log->postedLeadIDs(working.testMode);
    for (const NeedsYou& item : m_needsYouStore->open())
        if (item.kind == NeedsYou::Kind::interrupted && item.leadID && posted.contains(*item.leadID))
            m_needsYouStore->resolve(item.id);
    if (const ClaudeAccess* claude = m_services.posting.claude.get(); claude && claude->claudeInstalled())
        m_needsYouStore->resolve(NeedsYou::Kind::claudeSetup, std::nullopt);

    m_claudeBox = std::make_unique<FileBox<QList<ClaudeMessage>>>(
        support.filePath(claudeMessagesFile), QList<ClaudeMessage>(), watch);

    readStoredKey();
    m_account->setEmail(storedEmail());

    runDetached(loadServerConfig(), "Loading the server configuration");
}

void ModelCore::readStoredKey()
{
    m_account->setApiKey(m_services.keychain->get(keyAccount()));
}

ModelCore::~ModelCore()
{
    endRequests();
}

const Prefs& ModelCore::prefs() const
{
    return m_preferences->prefs();
}

void ModelCore::setPrefs(const Prefs& prefs)
{
    m_preferences->setPrefs(prefs);
}

void ModelCore::updatePrefs(const std::function<void(Prefs&)>& change)
{
    m_preferences->updatePrefs(change);
}

void ModelCore::endRequests()
{
    // The model's requests end with it: an aborted reply resumes its operation now, while the
    // state it writes to still exists, instead of later into a model that is gone. An operation
    // may start its next request as the last one fails, hence a few rounds.
    for (int round = 0; round < 8; ++round) {
        const QList<QNetworkReply*> open = m_services.network->findChildren<QNetworkReply*>();
        bool aborted = false;
        for (QNetworkReply* reply : open) {
            if (!reply->isFinished()) {
                reply->abort();
                aborted = true;
            }
        }
        if (!aborted)
            break;
    }
}

void ModelCore::setMcpServer(std::shared_ptr<LocalMCPServer> server)
{
    if (m_mcpServer == server)
        return;
    m_mcpServer = std::move(server);
}

ServerEnv ModelCore::serverEnv() const
{
    return m_preferences->serverEnv();
}

QString ModelCore::keyAccount() const
{
    return QStringLiteral("api-key-") + rawValue(serverEnv());
}

QString ModelCore::emailKey() const
{
    QString key = QStringLiteral("email-") + rawValue(serverEnv());
    if (m_services.profile)
        key += u'-' + *m_services.profile;
    return key;
}

std::optional<QString> ModelCore::storedEmail() const
{
    return m_services.settings->string(emailKey());
}

void ModelCore::storeEmail(const std::optional<QString>& email)
{
    if (email)
        m_services.settings->setValue(emailKey(), *email);
    else
        m_services.settings->remove(emailKey());
}

std::shared_ptr<APIClient> ModelCore::api() const
{
    const QUrl base = baseURL();
    // The account is fixed now; the key under it is read at every request.
    APIClient::KeyProvider key
        = [keychain = m_services.keychain, account = keyAccount()] { return keychain->get(account); };
    if (m_services.makeAPI)
        return m_services.makeAPI(base, std::move(key));
    return std::make_shared<APIClient>(base, m_services.network.get(), std::move(key));
}

QString ModelCore::appVersion() const
{
    return m_services.version.value_or(QStringLiteral("0"));
}

QString ModelCore::launchVersion() const
{
    return m_services.version.value_or(QStringLiteral("dev"));
}

bool ModelCore::postingTermsAgreed() const
{
    return m_services.settings->string(QStringLiteral("CVPostingTerms")) == QStringLiteral("2026-12-06");
}

void ModelCore::delayed(std::chrono::milliseconds wait, std::function<void()> then)
{
    runDetached(afterSleep(wait, std::move(then)), "A delayed step");
}

QCoro::Task<void> ModelCore::afterSleep(std::chrono::milliseconds wait, std::function<void()> then)
{
    const StillCurrent still = stillHere();
    try {
        co_await m_services.sleeper->sleep(wait);
    } catch (const CancelledError&) {
        // A cancelled wait counts as done.
    }
    if (still)
        then();
}

QString ModelCore::mcpTokenAccount()
{
    return QStringLiteral("mcp-token");
}

QCoro::Task<void> ModelCore::loadServerConfig()
{
    const StillCurrent still = sameAccount();
    const std::optional<QUrl> url = cvAppending(baseURL(), QStringLiteral("api/config"));
    if (!url)
        co_return;
    const std::optional<FetchAnswer> answer = co_await fetch(m_services.network.get(), *url, std::chrono::seconds(60));
    // An answer for the environment the user has just left is not this one's configuration.
    if (!answer || !still)
        co_return;
    JSON config;
    try {
        config = JSON::parse(answer->body);
    } catch (const Error&) {
        co_return;
    }
    // Only an explicit no hides a method; a missing or odd member leaves it offered.
    ServerConfig methods;
    methods.google = config[u"google"].boolean().value_or(true);
    methods.password = config[u"password"].boolean().value_or(true);
    m_preferences->setServerConfig(methods);
    co_await configureTelemetry(config[u"posthog"][u"key"].string());
}

void ModelCore::say(const QString& text, bool error, bool undo)
{
    m_notices->say(text, error, undo);
}

void ModelCore::storeReported(const StoreEvent& event)
{
    if (m_storeNotices->take(event))
        m_notices->setStoreNotice(m_storeNotices->text());
}

void ModelCore::dismissStoreNotice()
{
    m_storeNotices->dismiss();
    m_notices->setStoreNotice(std::nullopt);
}

void ModelCore::setTestModeUnread(bool unread)
{
    Settings& defaults = *m_services.settings;
    if (unread) {
        if (!defaults.boolean(testModeUnreadKey).value_or(false))
            defaults.setValue(testModeUnreadKey, true);
        m_storeNotices->addNote(ModelTexts::testModeUnread());
    } else {
        if (defaults.contains(testModeUnreadKey))
            defaults.remove(testModeUnreadKey);
        // The user's choice is in the preferences now; an override that cannot be read would
        // take it away again at the next launch.
        if (defaults.contains(testModeKey) && !defaults.boolean(testModeKey))
            defaults.remove(testModeKey);
        m_storeNotices->removeNote(ModelTexts::testModeUnread());
    }
    m_preferences->setTestModeUnread(unread);
    m_notices->setStoreNotice(m_storeNotices->text());
}

void ModelCore::track(const QString& event, const JSON::Object& properties)
{
    // Sending happens on the telemetry's own requests; nothing here waits for it.
    m_services.telemetry->capture(event, properties);
}

QCoro::Task<void> ModelCore::configureTelemetry(std::optional<QString> posthogKey)
{
    m_services.telemetry->configure(baseURL(), posthogKey, prefs().shareUsage, launchVersion(), prefs().testMode);
    co_return;
}

void ModelCore::resolveNeedsYou(const QString& itemID)
{
    // Whether a reply went up is settled only by the user's answer (It Posted or Post Again):
    // closing the question any other way would let the reply go out again unasked.
    const QList<NeedsYou> open = m_needsYouStore->open();
    if (std::any_of(open.begin(), open.end(),
            [&](const NeedsYou& item) { return item.id == itemID && item.kind == NeedsYou::Kind::interrupted; }))
        return;
    m_needsYouStore->resolve(itemID);
    m_posting->bumpLogVersion();
}

void ModelCore::openLink(const QUrl& url)
{
    Desktop::open(m_services.desktop.get(), url);
}

} // namespace corvane
