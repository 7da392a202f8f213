// The model's construction, its preferences file, the server configuration, toasts and the
// telemetry setup.
#include "Core/Clock.h"
#include "Core/Keychain.h"
#include "Core/NeedsYouStore.h"
#include "Core/Settings.h"
#include "Core/Telemetry.h"
#include "Model/AccountState.h"
#include "Model/ModelStores.h"
#include "Model/NoticeState.h"
#include "Model/PreferencesState.h"
#include "Model/ServerAccess.h"
#include "Model/SupportFiles.h"
#include "ModelRig.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Built from the rig's current profile, so a test that sets rig.services.profile has to do it
// before asking for this path.
QString prefsPath(ModelRig& rig)
{
    return supportFolder(rig.services.dataRoot, rig.services.profile) + QStringLiteral("/prefs.json");
}

// Puts a preferences file in place before rig.make(), as an earlier run would have left it. The
// folder does not exist yet at that point, so it is made here first.
void writePrefs(ModelRig& rig, const QByteArray& json)
{
    const QString path = prefsPath(rig);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
}

// The stored Reddit entry, read without QMap::value (whose default copy GCC misreads).
std::optional<SiteLimit> redditOf(const Limits& limits)
{
    // Gives nullopt when there is no Reddit entry, so a missing entry and one with zero values
    // stay different in a comparison.
    const auto it = limits.sites.constFind(Site::reddit);
    return it == limits.sites.constEnd() ? std::nullopt : std::optional<SiteLimit>(*it);
}

// Reads the file afresh at each call, so a check sees what has been saved and not what the model
// holds. A missing file and JSON that is not an object both come back as an empty object, whose
// values read as false or empty text.
QJsonObject readPrefs(ModelRig& rig)
{
    QFile file(prefsPath(rig));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// Each test makes its own ModelRig and prepares files, settings, keys and scripted answers before
// rig.make(), because the model reads them while it is being made. What is changed afterwards
// tests live behaviour instead.
class TestModelSetup : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void firstLaunchMakesAPrivateFolderAndWritesNothing()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        const QFileInfo folder(model.stores().supportDir());
        // With no profile set the folder has the plain name; profileSeparatesFolderEmailAndPort
        // covers the other form.
        QCOMPARE(folder.fileName(), QStringLiteral("Corvane"));
        QVERIFY(folder.isDir());
        // Masks out the two read bits and compares with the empty set, so the test fails if either
        // the group or others may read the folder.
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // Defaults stay in memory until something is saved. A first launch must not leave a
        // prefs.json behind.
        QVERIFY(!QFile::exists(prefsPath(rig)));
        // This goes to the settings and not to prefs.json, so it is stored even though no
        // preferences file was written.
        QCOMPARE(rig.settings->boolean(QStringLiteral("CVDarkDefault1313")), std::optional<bool>(true));
        QCOMPARE(model.preferences().prefs().appearance, Appearance::dark);
        QCOMPARE(model.preferences().prefs().mcpPort, quint16(47821));
        QCOMPARE(model.server().serverEnv(), ServerEnv::production);
        QCOMPARE(model.account().apiKey(), std::optional<QString>());
        QCOMPARE(model.server().appVersion(), QStringLiteral("1.4.0"));
    }

    // A stored "system" is turned into dark at the first launch and saved straight away. When the
    // user picks system again later, the next launch has to leave that choice alone.
    void systemAppearanceBecomesDarkOnce()
    {
        ModelRig rig;
        // The onboarded value must come through the rewrite unharmed, while the unknown key is
        // there to be dropped by it.
        writePrefs(rig, R"({"appearance":"system","onboarded":true,"unknown":1})");
        AppModel& model = rig.make();
        QCOMPARE(model.preferences().prefs().appearance, Appearance::dark);
        QCOMPARE(readPrefs(rig).value(QStringLiteral("appearance")).toString(), QStringLiteral("dark"));
        QCOMPARE(readPrefs(rig).value(QStringLiteral("onboarded")).toBool(), true);

        model.preferences().updatePrefs([](Prefs& prefs) { prefs.appearance = Appearance::system; });
        // relaunch() returns a newly made model, so this value has been through the file.
        QCOMPARE(rig.relaunch().preferences().prefs().appearance, Appearance::system);
        // The unknown key of the old file went with the first save.
        QVERIFY(!readPrefs(rig).contains(QStringLiteral("unknown")));
    }

    // The env column is the expected outcome. The exact words "staging" and "production" win over
    // test mode. Anything else is passed over and testMode decides: "Staging" with test mode off
    // gives production, "local" with test mode on gives staging.
    void serverOverride_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<QString>("env");
        QTest::newRow("staging forced") << "staging" << false << "staging";
        QTest::newRow("production forced in test mode") << "production" << true << "production";
        QTest::newRow("capital S ignored") << "Staging" << false << "production";
        QTest::newRow("another word ignored, test mode decides") << "local" << true << "staging";
    }

    // The email and the key are stored under the expected environment alone, so a model that
    // picked the wrong one would find neither. For "staging" that means email-staging holding
    // me@staging, and key-staging in the keychain.
    void serverOverride()
    {
        QFETCH(QString, value);
        QFETCH(bool, testMode);
        QFETCH(QString, env);
        ModelRig rig;
        FakeWebService staging;
        // Both environments are served by local fakes with addresses of their own, so the client's
        // base address shows which one was chosen.
        rig.services.servers.staging = staging.base();
        rig.settings->setValue(QStringLiteral("CVServer"), value);
        writePrefs(rig, testMode ? R"({"testMode":true})" : "{}");
        rig.settings->setValue(QStringLiteral("email-") + env, QStringLiteral("me@") + env);
        rig.storeKey(QStringLiteral("key-") + env, env);
        AppModel& model = rig.make();
        QCOMPARE(rawValue(model.server().serverEnv()), env);
        QCOMPARE(model.server().keyAccount(), QStringLiteral("api-key-") + env);
        QCOMPARE(model.account().apiKey(), std::optional<QString>(QStringLiteral("key-") + env));
        QCOMPARE(model.account().email(), std::optional<QString>(QStringLiteral("me@") + env));
        QCOMPARE(model.server().api()->base(), env == u"staging" ? staging.base() : rig.web->base());
    }

    void baseAddressesFromTheEnvironment()
    {
        qputenv("CORVANE_API_BASE_URL", "http://127.0.0.1:8123/");
        qputenv("CORVANE_STAGING_API_BASE_URL", "not an address");
        const ServerURLs urls = ServerURLs::fromEnvironment();
        // The variables belong to the whole process. They are removed before the first comparison
        // because a failing QCOMPARE returns at once and would leave them set for the tests that
        // follow.
        qunsetenv("CORVANE_API_BASE_URL");
        qunsetenv("CORVANE_STAGING_API_BASE_URL");
        QCOMPARE(urls.production, QUrl(QStringLiteral("http://127.0.0.1:8123/")));
        // An unusable value falls back to the default for that server alone; the production
        // address given beside it is still taken.
        QCOMPARE(urls.staging, ServerURLs::defaults().staging);
        QCOMPARE(ServerURLs::fromEnvironment().production, QUrl(QStringLiteral("https://corvane.app")));
        QCOMPARE(keychainAccounts(), (QStringList{ "api-key-production", "api-key-staging", "mcp-token" }));
    }

    // A setting such as CVTestMode overrides the file in the running model without touching the
    // file. The next save of anything writes all the preferences, and the override goes into the
    // file with them.
    void testModeDefaultLivesInMemoryUntilTheNextSave()
    {
        ModelRig rig;
        writePrefs(rig, R"({"testMode":true,"appearance":"dark"})");
        rig.settings->setValue(QStringLiteral("CVTestMode"), false);
        rig.settings->setValue(QStringLiteral("CVDriver"), QStringLiteral("installed"));
        AppModel& model = rig.make();
        QCOMPARE(model.server().serverEnv(), ServerEnv::production);
        QCOMPARE(model.preferences().prefs().driverMode, DriverMode::installed);
        // The file still says true while the model already runs against production: making the
        // model has not written the override back.
        QCOMPARE(readPrefs(rig).value(QStringLiteral("testMode")).toBool(), true);
        // The change is to an unrelated field on purpose. It shows that a save carries the
        // overridden testMode and driverMode along.
        model.preferences().updatePrefs([](Prefs& prefs) { prefs.shareUsage = false; });
        QCOMPARE(readPrefs(rig).value(QStringLiteral("testMode")).toBool(), false);
        QCOMPARE(readPrefs(rig).value(QStringLiteral("driverMode")).toString(), QStringLiteral("installed"));
    }

    // The profile changes the folder, the email's settings key and the default port. The keychain
    // account has no profile in it, so copies with different profiles share one API key per
    // environment.
    void profileSeparatesFolderEmailAndPort()
    {
        ModelRig rig;
        // Has to be set before make(): the folder, the email key and the port are all worked out
        // from it.
        rig.services.profile = QStringLiteral("work");
        rig.settings->setValue(QStringLiteral("email-production-work"), QStringLiteral("work@example.com"));
        AppModel& model = rig.make();
        QCOMPARE(QFileInfo(model.stores().supportDir()).fileName(), QStringLiteral("Corvane-Profile-work"));
        QCOMPARE(model.server().emailKey(), QStringLiteral("email-production-work"));
        QCOMPARE(model.server().keyAccount(), QStringLiteral("api-key-production"));
        // One above the 47821 used without a profile, so a copy with a profile and one without do
        // not want the same port by default.
        QCOMPARE(model.preferences().prefs().mcpPort, quint16(47822));
        QCOMPARE(model.account().email(), std::optional<QString>(QStringLiteral("work@example.com")));
    }

    void claudeInstalledClosesSetupItems()
    {
        ModelRig rig;
        {
            // The inner block ends this store before the model opens the same file, so the item
            // reaches the model from disk. The empty profile matches the rig's, which is left
            // unset.
            NeedsYouStore store(
                supportFolder(rig.services.dataRoot, {}) + QStringLiteral("/needs-you.json"), rig.storeWatch);
            store.add(NeedsYou(NeedsYou::Kind::claudeSetup, std::nullopt, std::nullopt, std::nullopt,
                QStringLiteral("Set up Claude"), rig.services.clock->now()));
        }
        // Set before make(), because the open items are checked right after it with no waiting in
        // between.
        rig.posting->installed = true;
        AppModel& model = rig.make();
        QVERIFY(model.stores().needsYouStore().open().isEmpty());
    }

    // A client keeps the server and the keychain account it was made for. Turning test mode on
    // affects clients asked for afterwards, while a call already holding the old client still goes
    // to production with the production key.
    void clientsAreBoundWhenMade()
    {
        ModelRig rig;
        FakeWebService staging;
        rig.services.servers.staging = staging.base();
        rig.storeKey(QStringLiteral("prod-key"), QStringLiteral("production"));
        rig.storeKey(QStringLiteral("staging-key"), QStringLiteral("staging"));
        AppModel& model = rig.make();
        const std::shared_ptr<APIClient> before = model.server().api();
        // Each call to api() makes a new client, which is why the old one has to be held in a
        // variable for this test.
        QVERIFY(before != model.server().api());
        // Switches the model to staging while before is still in use.
        model.preferences().updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        await(before->me());
        QCOMPARE(rig.web->requestsTo(QStringLiteral("api/me")).last().header("authorization"),
            QByteArray("Bearer prod-key"));
        // The key is read at every request, under the account fixed when the client was made.
        rig.storeKey(QStringLiteral("prod-key-2"), QStringLiteral("production"));
        await(before->me());
        QCOMPARE(rig.web->requestsTo(QStringLiteral("api/me")).last().header("authorization"),
            QByteArray("Bearer prod-key-2"));
        // A client asked for after the switch goes to the staging fake and carries the staging
        // key.
        await(model.server().api()->me());
        QCOMPARE(staging.requestsTo(QStringLiteral("api/me")).last().header("authorization"),
            QByteArray("Bearer staging-key"));
    }

    void noVersionReadsAsZeroAndDev()
    {
        ModelRig rig;
        rig.services.version.reset();
        AppModel& model = rig.make();
        QCOMPARE(model.server().appVersion(), QStringLiteral("0"));
        QCOMPARE(model.server().launchVersion(), QStringLiteral("dev"));
        QCOMPARE(rig.telemetry->common().at(QStringLiteral("app_version")), JSON(QStringLiteral("dev")));
    }

    // Each row has a file, whether a profile is in use, and a check that looks at the fields the
    // row is about. prefsDecoding() adds a round trip for every row, so a new row tests writing as
    // well as reading.
    void prefsDecoding_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<std::function<bool(const Prefs&)>>("check");
        // Captured by value in the checks below, because they run after this function has
        // returned.
        const Prefs plain = Prefs::defaults(false);
        QTest::newRow("empty object") << QByteArray(
            "{}") << false << std::function<bool(const Prefs&)>([plain](const Prefs& p) { return p == plain; });
        QTest::newRow("empty object, profile") << QByteArray(
            "{}") << true << std::function<bool(const Prefs&)>([](const Prefs& p) { return p.mcpPort == 47822; });
        // Valid JSON of the wrong shape is not an error: it decodes to the plain defaults.
        QTest::newRow("not an object") << QByteArray(
            "[1,2]") << false << std::function<bool(const Prefs&)>([plain](const Prefs& p) { return p == plain; });
        // An older build kept only the ids of the approvals taken back.
        QTest::newRow("owed withdrawals are kept")
            << QByteArray(R"({"withdrawalsOwed":["a","b"]})") << false
            << std::function<bool(const Prefs&)>([](const Prefs& p) {
                   // Each bare id becomes a decision with the status drafted and no reply text, in
                   // the stored order.
                   return p.decisionsOwed
                       == QList<OwedDecision>{ { "a", LeadStatus::drafted, std::nullopt },
                              { "b", LeadStatus::drafted, std::nullopt } };
               });
        // Four entries give three decisions. The one without a leadID is dropped since nothing
        // says which lead it is for; "c" has an unknown status but a usable id, so it is kept as
        // drafted.
        QTest::newRow("owed decisions are kept, one unreadable left out")
            << QByteArray(
                   R"({"decisionsOwed":[{"leadID":"a","status":"skipped"},{"status":"skipped"},)"
                   R"({"leadID":"b","status":"drafted","replyDraft":"New words."},{"leadID":"c","status":"?"}]})")
            << false << std::function<bool(const Prefs&)>([](const Prefs& p) {
                   return p.decisionsOwed
                       == QList<OwedDecision>{ { "a", LeadStatus::skipped, std::nullopt },
                              { "b", LeadStatus::drafted, QStringLiteral("New words.") },
                              { "c", LeadStatus::drafted, std::nullopt } };
               });
        // A file without browserChosen takes the value from onboarded, so somebody who has
        // finished onboarding counts as having chosen.
        QTest::newRow("onboarded carries browserChosen")
            << QByteArray(R"({"onboarded":true})") << false
            << std::function<bool(const Prefs&)>([](const Prefs& p) { return p.browserChosen; });
        // Text where a boolean belongs is treated like a missing value. The next row shows the
        // contrast: a real false is a stored answer and is not overridden by onboarded.
        QTest::newRow("unreadable browserChosen follows onboarded")
            << QByteArray(R"({"onboarded":true,"browserChosen":"yes"})") << false
            << std::function<bool(const Prefs&)>([](const Prefs& p) { return p.browserChosen; });
        QTest::newRow("stored browserChosen false stays")
            << QByteArray(R"({"onboarded":true,"browserChosen":false})") << false
            << std::function<bool(const Prefs&)>([](const Prefs& p) { return !p.browserChosen; });
        // The on state counts only together with autoPostChosen. Without it auto-post is turned
        // off and autoPostOffNote is raised.
        QTest::newRow("auto-post not chosen is off with the note")
            << QByteArray(R"({"autoPost":true})") << false << std::function<bool(const Prefs&)>([](const Prefs& p) {
                   return !p.autoPost && !p.autoPostChosen && p.autoPostOffNote;
               });
        QTest::newRow("auto-post chosen stays on") << QByteArray(R"({"autoPost":true,"autoPostChosen":true})") << false
                                                   << std::function<bool(const Prefs&)>([](const Prefs& p) {
                                                          return p.autoPost && p.autoPostChosen && !p.autoPostOffNote;
                                                      });
        // A stored false for the note wins, so decoding again does not bring back a note the user
        // has dismissed.
        QTest::newRow("dismissed note stays dismissed")
            << QByteArray(R"({"autoPost":false,"autoPostChosen":false,"autoPostOffNote":false})") << false
            << std::function<bool(const Prefs&)>([](const Prefs& p) { return !p.autoPost && !p.autoPostOffNote; });
        // The sites are stored as one flat array in which a name is followed by its limits. The
        // entry of 5 a day, 240 apart and without jitter gives way to the current default. The two
        // rows after it change one thing each, spacing 300 or a jitter of 9, and are kept as the
        // user's own.
        QTest::newRow("old reddit pace replaced")
            << QByteArray(R"({"limits":{"globalSpacing":60,"sites":["reddit",{"perDay":5,"spacing":240}]}})") << false
            << std::function<bool(const Prefs&)>(
                   [](const Prefs& p) { return redditOf(p.limits) == redditOf(Limits::defaults()); });
        QTest::newRow("other reddit pace kept")
            << QByteArray(R"({"limits":{"globalSpacing":60,"sites":["reddit",{"perDay":5,"spacing":300}]}})") << false
            << std::function<bool(const Prefs&)>([](const Prefs& p) {
                   return redditOf(p.limits) == SiteLimit{ 5, 300, std::nullopt };
               });
        QTest::newRow("reddit pace with jitter kept")
            << QByteArray(R"({"limits":{"globalSpacing":60,"sites":["reddit",{"perDay":5,"spacing":240,"jitter":9}]}})")
            << false << std::function<bool(const Prefs&)>([](const Prefs& p) {
                   return redditOf(p.limits) == SiteLimit{ 5, 240, 9.0 };
               });
        // One unknown name makes the whole list count as unreadable: the result is all six sites,
        // not reddit alone.
        QTest::newRow("unknown site enables all six")
            << QByteArray(R"({"enabledSites":["reddit","myspace"]})") << false
            << std::function<bool(const Prefs&)>([](const Prefs& p) { return p.enabledSites.size() == 6; });
        // The order is the user's and is neither sorted nor reset by decoding.
        QTest::newRow("sites in stored order") << QByteArray(R"({"enabledSites":["hn","reddit"]})") << false
                                               << std::function<bool(const Prefs&)>([](const Prefs& p) {
                                                      return p.enabledSites == QList<Site>{ Site::hn, Site::reddit };
                                                  });
        // 70000 does not fit a quint16, which ends at 65535, so the port falls back to 47821. The
        // shareUsage beside it is still read.
        QTest::newRow("port out of range")
            << QByteArray(R"({"mcpPort":70000,"shareUsage":false})") << false
            << std::function<bool(const Prefs&)>([](const Prefs& p) { return p.mcpPort == 47821 && !p.shareUsage; });
        // A bad field costs that field alone. "on" leaves testMode false, null leaves mcpEnabled
        // true and "blue" gives dark, while brain and useClaude are valid and are taken as stored.
        QTest::newRow("wrong types fall back one by one")
            << QByteArray(
                   R"({"testMode":"on","mcpEnabled":null,"appearance":"blue","brain":"corvaneAI","useClaude":false})")
            << false << std::function<bool(const Prefs&)>([](const Prefs& p) {
                   return !p.testMode && p.mcpEnabled && p.appearance == Appearance::dark && p.brain == Brain::corvaneAI
                       && !p.useClaude;
               });
        // The choice is an object whose key names the kind, with the application's name one level
        // further in.
        QTest::newRow("browser keyed form")
            << QByteArray(R"({"browser":{"existing":{"app":"Chromium"}}})") << false
            << std::function<bool(const Prefs&)>(
                   [](const Prefs& p) { return p.browser == BrowserChoice::existing(QStringLiteral("Chromium")); });
    }

    void prefsDecoding()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, profile);
        QFETCH(std::function<bool(const Prefs&)>, check);
        const Prefs decoded = Prefs::decode(parseJsonBytes(file), profile);
        QVERIFY(check(decoded));
        // Whatever was read writes back and reads again as the same settings.
        QCOMPARE(Prefs::decode(decoded.toJson(), profile), decoded);
    }

    // Setting the same preferences again still writes the file and sends prefsChanged once; there
    // is no comparison that skips an equal value.
    void everyPrefsWriteSavesAndTells()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        QSignalSpy changed(&model.preferences(), &PreferencesState::prefsChanged);
        model.preferences().setPrefs(model.preferences().prefs());
        QCOMPARE(changed.size(), 1);
        const QJsonObject saved = readPrefs(rig);
        QCOMPARE(saved.size(), 20); // no signedInCheckedAt until a check has run
        QVERIFY(!saved.contains(QStringLiteral("signedInCheckedAt")));
        model.preferences().updatePrefs(
            [](Prefs& prefs) { prefs.signedInCheckedAt = QDateTime::fromSecsSinceEpoch(978307260); });
        // Times are stored as seconds since the start of 2001 in UTC, which is 978307200 in Unix
        // time: 978307260 - 978307200 = 60.
        QCOMPARE(readPrefs(rig).value(QStringLiteral("signedInCheckedAt")).toDouble(), 60.0);
        QCOMPARE(changed.size(), 2);
    }

    // The google and password columns are what the app should offer. Both are offered unless the
    // server clearly turns them off, so an empty object gives true for both.
    void serverConfig_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("google");
        QTest::addColumn<bool>("password");
        QTest::addColumn<std::optional<QString>>("key");
        QTest::newRow("empty object") << QByteArray("{}") << true << true << std::optional<QString>();
        QTest::newRow("google off") << QByteArray(R"({"google":false,"posthog":{"key":"k1"}})") << false << true
                                    << std::optional<QString>(QStringLiteral("k1"));
        // The text "no" and the number 0 both count as off, although neither is a JSON boolean.
        QTest::newRow("no as text") << QByteArray(R"({"google":"no","password":0})") << false << false
                                    << std::optional<QString>();
        // Null and an empty array say neither yes nor no, so the sign-in method stays offered.
        QTest::newRow("null stays offered")
            << QByteArray(R"({"google":null,"password":[]})") << true << true << std::optional<QString>();
        // The key is looked for inside an object; plain text in its place gives no key and changes
        // nothing else.
        QTest::newRow("posthog as text") << QByteArray(R"({"posthog":"k2"})") << true << true
                                         << std::optional<QString>();
    }

    void serverConfig()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, google);
        QFETCH(bool, password);
        QFETCH(std::optional<QString>, key);
        ModelRig rig;
        // The status is not looked at: an error page that is JSON still counts.
        rig.web->script("GET", QStringLiteral("api/config"), FakeAnswer::json(answer, 503));
        // The answer is scripted before this line and checked right after it without waiting, so
        // the configuration has to be loaded by the time make() returns.
        AppModel& model = rig.make();
        QCOMPARE(model.preferences().serverConfig(), (ServerConfig{ google, password }));
        QCOMPARE(rig.telemetry->posthogKey(), key);
        // Telemetry is pointed at the environment's own server, whatever the configuration
        // answered.
        QCOMPARE(rig.telemetry->base(), std::optional<QUrl>(rig.web->base()));
    }

    // Starts from a configuration that differs from the default, google off, and then lets two
    // loads fail: one with a page that is not JSON despite its status 200, one with no server
    // there at all.
    void serverConfigFailureChangesNothing()
    {
        ModelRig rig;
        rig.web->script("GET", QStringLiteral("api/config"), FakeAnswer::json(R"({"google":false})"));
        AppModel& model = rig.make();
        // Made after the first load, so only the two failing loads could add to the count.
        QSignalSpy told(&model.preferences(), &PreferencesState::serverConfigChanged);
        rig.web->script("GET", QStringLiteral("api/config"), FakeAnswer::text("<html>", 200, "text/html"));
        await(model.loadServerConfig());
        // Destroying the fake server leaves the model with an address where nobody answers.
        rig.web.reset();
        await(model.loadServerConfig());
        QCOMPARE(told.size(), 0);
        // The value of the last good answer stays. Falling back to the default would give true
        // here.
        QCOMPARE(model.preferences().serverConfig().google, false);
        QCOMPARE(rig.telemetry->posthogKey(), std::optional<QString>());
    }

    void telemetryFollowsSettingsAndTestMode()
    {
        ModelRig rig;
        // Written before make(), so that telemetry is already off when the model first sets it up.
        writePrefs(rig, R"({"shareUsage":false,"testMode":true})");
        rig.make();
        QCOMPARE(rig.telemetry->enabled(), false);
        QCOMPARE(rig.telemetry->common().at(QStringLiteral("test_mode")), JSON(true));
        QCOMPARE(rig.telemetry->common().at(QStringLiteral("app_version")), JSON(QStringLiteral("1.4.0")));
        // Switched off, an event is dropped before any request is made.
        rig->services().telemetry->capture(QStringLiteral("dropped"));
        // Checked straight after capture() without returning to the event loop, so a request just
        // started could not have come and gone unseen.
        QVERIFY(rig.telemetry->findChildren<QNetworkReply*>().isEmpty());
    }

    void trackSendsTheEvent()
    {
        ModelRig rig;
        rig.make();
        rig->services().telemetry->capture(QStringLiteral("find_started"),
            JSON::Object{ { QStringLiteral("max"), 5 }, { QStringLiteral("auto"), true } });
        // The event travels over HTTP to the fake, so it has to be waited for before
        // events().last() is read.
        QVERIFY(rig.waitForEvent(QStringLiteral("find_started")));
        const JSON properties = rig.events().last().second;
        QCOMPARE(properties[u"max"], JSON(5));
        QCOMPARE(properties[u"auto"], JSON(true));
        // Not among the properties given to capture(): telemetry adds it to the event.
        QCOMPARE(properties[u"app"], JSON(QStringLiteral("mac")));
    }

    // A toast lives four seconds on the test clock, and when its time is up it clears the text
    // only if that text is still its own.
    void toastsClearOnlyTheirOwnText()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        // The second argument marks an error and the third offers undo. Each call sets both flags
        // anew, so B takes away the undo that A offered.
        model.notices().say(QStringLiteral("A"), false, true);
        rig.sleeper->advance(2s);
        model.notices().say(QStringLiteral("B"), true, false);
        QCOMPARE(model.notices().toastUndo(), false);
        // Four seconds after A, two after B: A's time is up, but the text is now B, so it stays.
        // Two seconds later B's own time ends.
        rig.sleeper->advance(2s);
        QCOMPARE(model.notices().toast(), std::optional<QString>(QStringLiteral("B")));
        rig.sleeper->advance(2s);
        QCOMPARE(model.notices().toast(), std::optional<QString>());
        // The flags keep their last values after the text is gone.
        QCOMPARE(model.notices().toastIsError(), true);

        // The text is what is compared, not the call. C said again after 3 s goes at 4 s, when the
        // first C's time is up, after being shown again for one second.
        model.notices().say(QStringLiteral("C"));
        rig.sleeper->advance(3s);
        model.notices().say(QStringLiteral("C"));
        rig.sleeper->advance(1s);
        QCOMPARE(model.notices().toast(), std::optional<QString>());
    }
};

QTEST_GUILESS_MAIN(TestModelSetup)
#include "tst_model_setup.moc"
