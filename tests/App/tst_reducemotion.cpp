// The wish for less motion: the desktop's animations switch read from a fake settings portal on a
// message bus of the test's own, followed as it changes, and the setting where the desktop has no
// say.
#include "Core/Settings.h"
#include "FakeSettingsPortal.h"
#include "Model/AppServices.h"
#include "Platform/ReduceMotion.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString& portalService = FakeSettingsPortal::service;
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

} // namespace

// Each test builds a ReduceMotion on the "app" connection while the fake answers on the other one.
// The two connections are made once for the whole run; the settings file and the fake are new for
// each test.
class TstReduceMotion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstRead_data();
    void firstRead();
    void followsTheDesktopAndTheSetting();
    void noPortal();
    void noBusAndNoReader();

private:
    static void waitReady(ReduceMotion& motion);
    // The fake and the code under test are on connections of their own, so calls and signals
    // really cross the bus.
    QDBusConnection portalBus() const { return QDBusConnection(QStringLiteral("fake-portal")); }
    // Looks up a connection already registered under this name and opens none, so the name must
    // match the one used in initTestCase.
    QDBusConnection appBus() const { return QDBusConnection(QStringLiteral("app")); }

    // Members are destroyed in reverse order, so the bus outlives the fake, the settings and their
    // directory.
    PrivateBus m_bus;
    QTemporaryDir m_dir;
    std::shared_ptr<Settings> m_settings;
    std::unique_ptr<FakeSettingsPortal> m_portal;
};

void TstReduceMotion::initTestCase()
{
    // A skip here skips every test in the class, not just this function.
    if (!m_bus.start())
        QSKIP("no dbus-daemon");
    QVERIFY(m_bus.connect(QStringLiteral("fake-portal")).isConnected());
    QVERIFY(m_bus.connect(QStringLiteral("app")).isConnected());
}

void TstReduceMotion::init()
{
    // Runs before each data row too, so every row writes its own file, settings-1.ini,
    // settings-2.ini and so on, and no setting leaks into the next.
    static int run = 0;
    m_settings = std::make_shared<Settings>(m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++run)), nullptr);
    m_portal = std::make_unique<FakeSettingsPortal>();
    m_portal->wrapTwice = true;
    QVERIFY(m_portal->publish(portalBus()));
}

void TstReduceMotion::cleanup()
{
    m_portal->withdraw();
    m_portal.reset();
    m_settings.reset();
}

// The early return matters: a spy made after the signal was emitted would wait until it timed out.
// No events are processed between the check and the spy, so an answer from the bus cannot slip in
// between.
void TstReduceMotion::waitReady(ReduceMotion& motion)
{
    if (motion.isReady())
        return;
    QSignalSpy ready(&motion, &ReduceMotion::ready);
    QVERIFY(ready.wait());
}

// An empty optional leaves the key out of the fake. Motion is reduced when the setting is on or
// the desktop says false, so true with the setting on still gives on.
void TstReduceMotion::firstRead_data()
{
    QTest::addColumn<std::optional<QVariant>>("animations");
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("on");

    QTest::newRow("animations off") << std::optional<QVariant>(false) << false << true;
    QTest::newRow("animations on") << std::optional<QVariant>(true) << false << false;
    QTest::newRow("animations on, setting on") << std::optional<QVariant>(true) << true << true;
    QTest::newRow("no such setting, setting on") << std::optional<QVariant>() << true << true;
    QTest::newRow("no such setting") << std::optional<QVariant>() << false << false;
    // QVariant would convert the text "false" to the boolean false, which would turn reduced
    // motion on. Expecting off shows that only a real boolean counts.
    QTest::newRow("not a boolean") << std::optional<QVariant>(QStringLiteral("false")) << false << false;
}

void TstReduceMotion::firstRead()
{
    QFETCH(std::optional<QVariant>, animations);
    QFETCH(bool, setting);
    QFETCH(bool, on);
    if (animations)
        m_portal->values[{ interfaceNamespace, animationsKey }] = *animations;
    m_settings->setValue(ReduceMotion::settingKey, setting);
    ReduceMotion motion(m_settings, appBus());
    waitReady(motion);
    // One read is enough, even when the key is missing or has the wrong type.
    QCOMPARE(m_portal->reads, 1);
    QCOMPARE(motion.isOn(), on);

    AppServices services;
    services.settings = m_settings;
    // The object lives on the stack, so the shared pointer gets a deleter that does nothing.
    services.reduceMotion = std::shared_ptr<ReduceMotion>(&motion, [](ReduceMotion*) {});
    QCOMPARE(reduceMotion(services), on);
}

void TstReduceMotion::followsTheDesktopAndTheSetting()
{
    m_portal->values[{ interfaceNamespace, animationsKey }] = true;
    ReduceMotion motion(m_settings, appBus());
    waitReady(motion);
    QVERIFY(!motion.isOn());

    QSignalSpy changes(&motion, &ReduceMotion::changed);
    m_portal->change(interfaceNamespace, animationsKey, false);
    QVERIFY(changes.wait());
    QVERIFY(motion.isOn());
    // Taking the signal out empties the spy, so the next count starts from zero.
    QCOMPARE(changes.takeFirst().first().toBool(), true);

    // Other keys and namespaces are not this one; the change after them arrives after them on the
    // same connection, so one signal in all means they were passed over.
    m_portal->change(interfaceNamespace, QStringLiteral("gtk-theme"), true);
    m_portal->change(QStringLiteral("org.freedesktop.appearance"), animationsKey, true);
    m_portal->change(interfaceNamespace, animationsKey, true);
    QVERIFY(changes.wait());
    QCOMPARE(changes.size(), 1);
    QVERIFY(!motion.isOn());
    changes.clear();

    // The setting is followed too, and the desktop's off still wins over its going off.
    m_settings->setValue(ReduceMotion::settingKey, true);
    // There is no wait here: the setting's change must be signalled before setValue returns.
    QCOMPARE(changes.size(), 1);
    QVERIFY(motion.isOn());
    m_portal->change(interfaceNamespace, animationsKey, false);
    // The setting already keeps reduced motion on, so the desktop's change emits no signal to wait
    // for; the desktop's value is polled instead.
    QVERIFY(QTest::qWaitFor([&] { return motion.desktopAnimations() == false; }));
    m_settings->setValue(ReduceMotion::settingKey, false);
    QVERIFY(motion.isOn());
    // Still the one signal from turning the setting on, since the result stayed on through both
    // later changes.
    QCOMPARE(changes.size(), 1);
}

void TstReduceMotion::noPortal()
{
    // The name is given up before ReduceMotion is built, so its first read finds no service and
    // must still end in ready.
    portalBus().unregisterService(portalService);
    m_settings->setValue(ReduceMotion::settingKey, true);
    ReduceMotion motion(m_settings, appBus());
    waitReady(motion);
    // No answer stays distinct from false, which would hold reduced motion on after the setting
    // goes off.
    QCOMPARE(motion.desktopAnimations(), std::optional<bool>());
    QVERIFY(motion.isOn());
    m_settings->setValue(ReduceMotion::settingKey, false);
    QVERIFY(!motion.isOn());
}

void TstReduceMotion::noBusAndNoReader()
{
    // No connection has this name, so the object is ready straight from its constructor, with no
    // event loop run.
    ReduceMotion motion(m_settings, QDBusConnection(QStringLiteral("not connected")));
    QVERIFY(motion.isReady());
    QVERIFY(!motion.isOn());
    AppServices services;
    services.settings = m_settings;
    // With no ReduceMotion in the services, the function falls back to the setting alone.
    QVERIFY(!reduceMotion(services));
    m_settings->setValue(ReduceMotion::settingKey, true);
    QVERIFY(reduceMotion(services));
    QVERIFY(motion.isOn());
}

QTEST_GUILESS_MAIN(TstReduceMotion)
#include "tst_reducemotion.moc"
