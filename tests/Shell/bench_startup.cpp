// Start-up and idle: how long corvane takes from start to its first paint and how much memory it
// holds once idle with 2,000 leads loaded, each beside a bare Qt Widgets window with a 2,000-item
// list started the same way, printed as ratios; and whether anything wakes the idle application
// except its five-minute refresh. The account is the demo's, on the local web service; the
// application is signed in through a keyring of the test's own.
#include "Core/Clock.h"
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "Core/Sleeper.h"
#include "Core/StoreWatch.h"
#include "Core/Telemetry.h"
#include "DemoAccount.h"
#include "FakeAccount.h"
#include "FakeWebService.h"
#include "Model/AppModel.h"
#include "Model/ReviewController.h"
#include "Model/ReviewQuery.h"
#include "TestSupport.h"
#include "Views/Shell/Screens.h"
#include "Views/Shell/Shell.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <csignal>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr int leadsWanted = 2000;
// An odd number, so the median is a value that was really measured.
constexpr int runs = 5;
const QString key = QStringLiteral("cvm_bench_key");

struct Measure {
    double firstPaintMs = 0;
    double idleMB = 0;
    bool loaded = false;
};

// Sorts its own copy, so the caller's list keeps its order. With an even count it takes the upper
// of the two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Returns 0 when the process has no readable status file or the file has no VmRSS line, as after
// the process has ended.
double residentMB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts a program, times it to its first paint, waits for `loaded` and a quiet moment, and reads
// its resident memory.
Measure measure(const QString& program, const QProcessEnvironment& env, const std::function<bool()>& loaded)
{
    QProcess process;
    process.setProcessEnvironment(env);
    // Standard output stays readable here for the first-paint line, while the program's errors go
    // straight to the test's own error output.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray output;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] { output += process.readAllStandardOutput(); });
    QElapsedTimer clock;
    // Started before the process, so the time to create and load the program counts too.
    clock.start();
    process.start(program, QStringList());
    Measure result;
    // Output may arrive in pieces, so the marker is searched for in all that has come so far. If
    // it doesn't come within 30 seconds, firstPaintMs stays 0, which callers take as never
    // painted.
    if (QTest::qWaitFor([&] { return output.contains("first-paint"); }, 30000))
        result.firstPaintMs = double(clock.nsecsElapsed()) / 1e6;
    // This wait also runs the event loop of the test, which is what lets the local web service
    // answer the program being measured.
    result.loaded = QTest::qWaitFor(loaded, 30000);
    QTest::qWait(2000);
    // Has to come before terminate(), since the figure is read from the live process.
    result.idleMB = residentMB(process.processId());
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    return result;
}

// Installed on the application object, it sees the events of every object in the main thread
// before they are delivered. It counts timer events by the receiver's class and returns false, so
// the timers still do their work.
class WakeCounter : public QObject {
public:
    QMap<QString, int> timers;
    int total = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            ++total;
            ++timers[QString::fromLatin1(watched->metaObject()->className())];
        }
        return false;
    }
};

} // namespace

class BenchStartup : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    // Declared before the account that is built on it, so the account is destroyed first.
    std::unique_ptr<FakeWebService> web;
    std::unique_ptr<FakeAccount> account;

    // Counts the lead requests since the service started. The number only grows, so a caller notes
    // it first and waits for it to rise by two, one request for each product.
    int leadLoads() const { return int(web->requestsTo(QStringLiteral("api/products/*/leads")).size()); }

private Q_SLOTS:
    void initTestCase()
    {
        home = std::make_unique<TestHome>();
        web = std::make_unique<FakeWebService>();
        account = std::make_unique<FakeAccount>(*web);
        // The account's own products and leads go first, so that the seeded leads and the extra
        // ones add up to exactly leadsWanted. The wake-up test waits for that total.
        account->products.clear();
        account->leads.clear();
        demo::DemoAccount::seed(
            *account, QDateTime::currentDateTimeUtc(), leadsWanted - demo::DemoAccount::seededLeads());
        account->requireSignIn(QStringLiteral("bench"), key);
        web->script("GET", QStringLiteral("update.json"), FakeAnswer::json(R"({"version":"1.0.0"})"));

        // The profile name has to match the one given to Keychain::serviceFor() below, or the key
        // is stored under another service than the application's.
        Settings::shared().setValue(QStringLiteral("CVProfile"), QStringLiteral("Bench"));
        Settings::shared().setValue(QStringLiteral("CVTestMode"), true);
        Settings::shared().setValue(
            QStringLiteral("CVUpdateFeed"), web->base().toString() + QStringLiteral("update.json"));
        Keychain keychain(Keychain::serviceFor(QStringLiteral("Bench")));
        await(keychain.load(QStringList{ QStringLiteral("api-key-staging") }));
        keychain.set(key, QStringLiteral("api-key-staging"));
        // The programs measured are separate processes, so the key must have reached the keyring
        // before the first one starts.
        QVERIFY2(await(keychain.flush()), "runs inside a keyring of its own (with-keyring.sh)");
    }

    void startAndIdleBesideABareWindow()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CORVANE_REPORT_FIRST_PAINT"), QStringLiteral("1"));
        env.insert(QStringLiteral("CORVANE_API_BASE_URL"), web->base().toString());
        env.insert(QStringLiteral("CORVANE_STAGING_API_BASE_URL"), web->base().toString());
        env.insert(QStringLiteral("CORVANE_CONTENT_URL"), web->base().toString());

        // The same start without a Secret Service to read the key from (it starts signed out): the
        // share of the first paint that is the keychain's.
        QProcessEnvironment noKeyring = env;
        // The copied environment otherwise carries the session bus address, through which the
        // Secret Service is reached.
        noKeyring.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

        QList<double> appPaint, appMemory, barePaint, bareMemory, unkeyedPaint;
        for (int run = 0; run < runs; ++run) {
            // Read again in each run because earlier runs have added to it: if it stands at 2,
            // this run is loaded at 4.
            const int before = leadLoads();
            const Measure app = measure(QStringLiteral(CORVANE_APP), env, [&] { return leadLoads() >= before + 2; });
            QVERIFY2(app.firstPaintMs > 0, "corvane painted");
            QVERIFY2(app.loaded, "corvane loaded the leads of both products");
            appPaint.append(app.firstPaintMs);
            appMemory.append(app.idleMB);
            // Measured in the same round as the application, so a change in the machine's load
            // over time touches both. It has nothing to load, so its condition is true at once.
            const Measure bare = measure(QStringLiteral(BARE_WINDOW), env, [] { return true; });
            QVERIFY(bare.firstPaintMs > 0);
            barePaint.append(bare.firstPaintMs);
            bareMemory.append(bare.idleMB);
            unkeyedPaint.append(measure(QStringLiteral(CORVANE_APP), noKeyring, [] { return true; }).firstPaintMs);
        }
        const double paint = median(appPaint);
        const double bare = median(barePaint);
        const double memory = median(appMemory);
        const double bareMB = median(bareMemory);
        // The ratios and targets are only reported; the test fails on a missing paint or load, not
        // on a slow one. Each bare paint was checked to be above 0, so the division is sound.
        qInfo("first paint: corvane %.0f ms, bare window %.0f ms, ratio %.2f (target at most 1.5)", paint, bare,
            paint / bare);
        qInfo("first paint without a Secret Service (signed out): corvane %.0f ms, ratio %.2f", median(unkeyedPaint),
            median(unkeyedPaint) / bare);
        qInfo("idle memory with %d leads: corvane %.1f MB, bare window %.1f MB, ratio %.2f (target under 60 MB)",
            leadsWanted, memory, bareMB, memory / bareMB);
    }

    void nothingWakesTheIdleApplication()
    {
        // The whole application in this process, on the real clock and timers.
        AppServices services;
        services.clock = std::make_shared<SystemClock>();
        services.sleeper = std::make_shared<TimerSleeper>();
        services.network = std::make_shared<QNetworkAccessManager>();
        services.keychain = std::make_shared<Keychain>(QStringLiteral("corvane-bench-wakeups"));
        services.keychain->set(key, QStringLiteral("api-key-staging"));
        services.storeWatch = std::make_shared<StoreWatch>();
        services.settings
            = std::make_shared<Settings>(home->file(QStringLiteral("wake/settings.ini")), services.storeWatch);
        services.settings->setValue(QStringLiteral("CVTestMode"), true);
        services.settings->setValue(
            QStringLiteral("CVUpdateFeed"), web->base().toString() + QStringLiteral("update.json"));
        services.telemetry = std::make_shared<Telemetry>();
        services.servers = ServerURLs{ web->base(), web->base() };
        services.dataRoot = home->file(QStringLiteral("wake/data"));
        services.executable = QCoreApplication::applicationFilePath();
        services.tempDir = AppModel::privateTempDir();
        AppModel model(services);
        // The shell refers to the model and is declared after it, so it is destroyed first. Its
        // exit callback does nothing, so a request to quit can't end the test's event loop.
        Shell shell(model, Screens::built(), [] {});
        const int before = leadLoads();
        shell.launch();
        QVERIFY(QTest::qWaitFor([&] { return leadLoads() >= before + 2; }, 30000));
        // The wait above ends when the requests have arrived at the service; this one ends when
        // the answers are in the model.
        QVERIFY(QTest::qWaitFor([&] { return model.reviewQuery().allLeads().size() == leadsWanted; }, 30000));
        // Let the start-up finish: the events, the update check, the founder message.
        QTest::qWait(3000);

        WakeCounter counter;
        // Installed only now, because timers that fire during the start are expected and would be
        // counted.
        qApp->installEventFilter(&counter);
        // A timer with a longer period than these five seconds can pass unseen, and the
        // five-minute refresh would normally fall outside them.
        QTest::qWait(5000);
        qApp->removeEventFilter(&counter);
        QStringList seen;
        for (auto it = counter.timers.begin(); it != counter.timers.end(); ++it)
            seen.append(it.key() + u'=' + QString::number(it.value()));
        // Printed before the comparison, so a failing run still names the classes whose timers
        // fired.
        qInfo("timer events in 5 s of idle: %d %s", counter.total, qPrintable(seen.join(u' ')));
        QCOMPARE(counter.total, 0);
    }
};

QTEST_MAIN(BenchStartup)
#include "bench_startup.moc"
