// The network watch against a fake NetworkManager on a private bus that plays the system bus, and
// what a practice run makes of it.
// The fake runs in a child process (Qt asks NetworkManager for its state with a blocking call)
// and changes its state when told to on its standard input.
#include "ChildProcess.h"
#include "Core/Settings.h"
#include "Model/PostingState.h"
#include "Platform/NetworkWatch.h"
#include "PostingRig.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>
#include <cstdio>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// NetworkManager's own numbers.
constexpr uint connectedGlobal = 70;
constexpr uint connectedSite = 60;
constexpr uint connectedLocal = 50;
constexpr uint disconnected = 20;
constexpr uint fullConnectivity = 4;
constexpr uint noConnectivity = 1;
constexpr uint limitedConnectivity = 3;

const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString nmInterface = QStringLiteral("org.freedesktop.NetworkManager");

// The manager object: its state and connectivity as properties, announced on change the way
// NetworkManager does it.
class FakeNetworkManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(uint Connectivity READ connectivity)
public:
    uint state() const { return m_state; }
    uint connectivity() const { return m_connectivity; }
    void set(uint state, uint connectivity)
    {
        m_state = state;
        m_connectivity = connectivity;
        QDBusMessage changed = QDBusMessage::createSignal(
            nmPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        changed << nmInterface
                << QVariantMap{ { QStringLiteral("State"), state }, { QStringLiteral("Connectivity"), connectivity } }
                << QStringList();
        QDBusConnection::systemBus().send(changed);
    }

private:
    uint m_state = connectedGlobal;
    uint m_connectivity = fullConnectivity;
};

// The child: serves the fake and reads "STATE CONNECTIVITY" lines.
int childMain(const QStringList&)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    FakeNetworkManager manager;
    if (!bus.registerObject(nmPath, &manager, QDBusConnection::ExportAllProperties)
        || !bus.registerService(nmInterface))
        return 2;
    std::puts("ready");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &manager, [&] {
        char line[64] = {};
        if (!std::fgets(line, sizeof line, stdin)) {
            QCoreApplication::quit();
            return;
        }
        uint state = 0;
        uint connectivity = 0;
        if (std::sscanf(line, "%u %u", &state, &connectivity) == 2)
            manager.set(state, connectivity);
    });
    return QCoreApplication::exec();
}

} // namespace

class TestNetworkWatch : public QObject {
    Q_OBJECT
    PrivateBus m_bus;
    QProcess m_manager;

    void tell(uint state, uint connectivity)
    {
        m_manager.write(QByteArray::number(state) + ' ' + QByteArray::number(connectivity) + '\n');
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_bus.start());
        m_bus.useAsSystemBus();
        m_manager.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child") });
        QVERIFY(m_manager.waitForReadyRead(10000));
        QCOMPARE(m_manager.readLine().trimmed(), QByteArray("ready"));
    }

    void cleanupTestCase()
    {
        m_manager.closeWriteChannel();
        if (!m_manager.waitForFinished(5000))
            m_manager.kill();
    }

    void followsTheDesktopsNetworkState()
    {
        NetworkWatch watch;
        QCOMPARE(QNetworkInformation::instance()->backendName(), QStringLiteral("networkmanager"));
        QVERIFY(watch.online());
        QSignalSpy changes(&watch, &NetworkWatch::onlineChanged);

        tell(disconnected, noConnectivity);
        QTRY_VERIFY(!watch.online());
        // A network that reaches only its own site is not the internet.
        tell(connectedSite, fullConnectivity);
        QTest::qWait(200);
        QVERIFY(!watch.online());
        tell(connectedGlobal, fullConnectivity);
        QTRY_VERIFY(watch.online());
        QCOMPARE(changes.size(), 2);
    }

    void aWatchStartedLaterFollowsFromThen()
    {
        // The launch starts its watch after the first picture; until then it answers online, as
        // with no network service at all.
        tell(disconnected, noConnectivity);
        NetworkWatch watch(NetworkWatch::Start::later);
        QTest::qWait(200);
        QVERIFY(watch.online());
        watch.start();
        QTRY_VERIFY(!watch.online());
        tell(connectedGlobal, fullConnectivity);
        QTRY_VERIFY(watch.online());
    }

    // The practice pages are served on this computer: a network that reaches no further than
    // this computer's own link holds back a real run, never a practice one.
    void aPracticeRunNeedsNoInternet()
    {
        tell(connectedLocal, limitedConnectivity);
        auto watch = std::make_shared<NetworkWatch>();
        QTRY_VERIFY(!watch->online());
        QTest::qWait(300);
        QVERIFY(!watch->online());
        PostingRig rig;
        rig.parts.network = watch;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        rig.storeKey(QStringLiteral("key-1"), QStringLiteral("staging"));
        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        rig.settings->remove(QStringLiteral("CVBrain"));
        QVERIFY(
            rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt).startsWith(u"Started"));
        const bool ended = rig.waitForRunEnd();
        if (!ended)
            rig.ports().send->stopSending();
        tell(connectedGlobal, fullConnectivity);
        QVERIFY(ended);
        // The reply went on to the browser's steps.
        QVERIFY2(!rig.panel->calls.filter(QStringLiteral("show ")).isEmpty(), qPrintable(rig.panel->calls.join(u',')));
    }

    void reachability_data()
    {
        QTest::addColumn<QNetworkInformation::Reachability>("reachability");
        QTest::addColumn<bool>("up");
        QTest::newRow("online") << QNetworkInformation::Reachability::Online << true;
        QTest::newRow("unknown") << QNetworkInformation::Reachability::Unknown << true;
        QTest::newRow("disconnected") << QNetworkInformation::Reachability::Disconnected << false;
        QTest::newRow("local") << QNetworkInformation::Reachability::Local << false;
        QTest::newRow("site") << QNetworkInformation::Reachability::Site << false;
    }
    void reachability()
    {
        QFETCH(QNetworkInformation::Reachability, reachability);
        QFETCH(bool, up);
        QCOMPARE(NetworkWatch::isUp(reachability), up);
    }
};

CORVANE_TEST_MAIN_WITH_CHILD(TestNetworkWatch, childMain)
#include "tst_networkwatch.moc"
