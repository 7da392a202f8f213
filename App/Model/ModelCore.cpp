#include "Model/ModelCore.h"

#include "Core/DetachedTask.h"
#include "Core/FileBox.h"
#include "Core/Settings.h"
#include "Core/Telemetry.h"
#include "Core/URLAppending.h"
#include "Model/AccountState.h"
#include "Model/Fetch.h"
#include "Model/FindState.h"
#include "Model/ModelStores.h"
#include "Model/ModelTexts.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/ReviewState.h"
#include "Model/ServerAccess.h"
#include "Model/StoreNotices.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace corvane {

namespace {

const QString testModeKey = QStringLiteral("CVTestMode");
const QString testModeUnreadKey = QStringLiteral("CVTestModeUnread");

} // namespace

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
    Settings& defaults = *m_services.settings;
    const bool hasProfile = m_services.profile.has_value();

    m_stores = std::make_unique<ModelStores>(m_services, *m_notices);
    connect(m_notices, &NoticeState::said, this, [this](const QString& text) {
        // Each toast clears only its own text, so a newer one keeps its full time.
        delayed(std::chrono::seconds(4), [this, text] {
            if (m_notices->toast() == text)
                m_notices->setToast(std::nullopt);
        });
    });

    FileBox<QJsonValue>& prefsBox = m_stores->prefsBox();
    Prefs working = Prefs::decode(prefsBox.value(), hasProfile);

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
            prefsBox.update([hasProfile](QJsonValue& stored) {
                Prefs asRead = Prefs::decode(stored, hasProfile);
                asRead.appearance = Appearance::dark;
                stored = asRead.toJson();
            });
        }
    }
    // The overrides above live in memory only, until the next change of a setting saves them.
    m_preferences = new PreferencesState(
        working,
        [&prefsBox](const Prefs& prefs) { prefsBox.update([&prefs](QJsonValue& stored) { stored = prefs.toJson(); }); },
        this);
    m_preferences->setServerOverride(serverOverride);
    // Without the profile's name the main profile opened: the user hears it wherever they are.
    if (!hasProfile && defaults.mayHaveLost(QStringLiteral("CVProfile")))
        m_stores->storeNotices().addNote(ModelTexts::profileMayBeLost());
    setTestModeUnread(testModeUnread);
    m_stores->open(working.testMode);

    m_server = std::make_unique<ServerAccess>(m_services, *m_preferences, *m_account);
    m_server->readStoredKey();
    m_account->setEmail(m_server->storedEmail());

    runDetached(loadServerConfig(), "Loading the server configuration");
}

ModelCore::~ModelCore()
{
    endRequests();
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

QCoro::Task<void> ModelCore::loadServerConfig()
{
    const StillCurrent still = sameAccount();
    const std::optional<QUrl> url = cvAppending(m_server->baseURL(), QStringLiteral("api/config"));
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
    const Prefs& prefs = m_preferences->prefs();
    m_services.telemetry->configure(m_server->baseURL(), config[u"posthog"][u"key"].string(), prefs.shareUsage,
        m_server->launchVersion(), prefs.testMode);
}

void ModelCore::setTestModeUnread(bool unread)
{
    Settings& defaults = *m_services.settings;
    if (unread) {
        if (!defaults.boolean(testModeUnreadKey).value_or(false))
            defaults.setValue(testModeUnreadKey, true);
        m_stores->storeNotices().addNote(ModelTexts::testModeUnread());
    } else {
        if (defaults.contains(testModeUnreadKey))
            defaults.remove(testModeUnreadKey);
        // The user's choice is in the preferences now; an override that cannot be read would
        // take it away again at the next launch.
        if (defaults.contains(testModeKey) && !defaults.boolean(testModeKey))
            defaults.remove(testModeKey);
        m_stores->storeNotices().removeNote(ModelTexts::testModeUnread());
    }
    m_preferences->setTestModeUnread(unread);
    m_notices->setStoreNotice(m_stores->storeNotices().text());
}

} // namespace corvane
