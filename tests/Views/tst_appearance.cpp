/*
 * Runs DesktopAppearance and DesktopTheme against a fake settings portal on a real session bus,
 * checking how the color-scheme setting becomes a preference and then a light or dark look. Before
 * each test a fresh fake is published on its own connection, and afterwards it is withdrawn. A
 * test stores values in the fake, builds the appearance and then the theme on top of it, and waits
 * for the first read to end before comparing. Later changes are sent through the fake and awaited
 * with signal spies, because they arrive only while the event loop runs.
 */
#include "FakeSettingsPortal.h"
#include "TestSupport.h"
#include "Views/Shell/DesktopAppearance.h"
#include "Views/Shell/DesktopTheme.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <optional>

using namespace corvane;
using namespace corvane::test;
using Preference = DesktopAppearance::Preference;

namespace {

const QString& portalService = FakeSettingsPortal::service;
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test function, and around
// each data row of firstRead.
class TestAppearance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstRead_data();
    void firstRead();
    void followsChanges();
    void forcedAppearanceWins();
    void changeDuringFirstReadWins();
    void noPortal();
    void portalStartsLater();
    void noBus();

private:
    // Waits until the first read is answered.
    static void waitReady(DesktopAppearance& desktop);
    // The fake lives on a connection of its own, so our calls and its signals cross the bus.
    QDBusConnection portalBus() const { return QDBusConnection(QStringLiteral("fake-portal")); }

    // Rebuilt by init, so stored values, the read count and flags such as holdRead do not carry
    // over from one test to the next.
    std::unique_ptr<FakeSettingsPortal> m_portal;
};

// A skip here skips the whole test class, so without a bus the tests are reported as skipped
// rather than failed.
void TestAppearance::initTestCase()
{
    // Run inside a session bus of the test's own (dbus-run-session), never the desktop's.
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus: run under dbus-run-session");
    // Qt keeps the connection under this name, which is how portalBus() finds it again.
    QVERIFY(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")).isConnected());
}

void TestAppearance::init()
{
    m_portal = std::make_unique<FakeSettingsPortal>();
    QVERIFY2(m_portal->publish(portalBus()), "another settings portal owns the name on this bus");
}

void TestAppearance::cleanup()
{
    // Withdrawn while the object still exists; the named connection stays open for the next init.
    m_portal->withdraw();
    m_portal.reset();
}

void TestAppearance::waitReady(DesktopAppearance& desktop)
{
    // A spy records only signals sent after it is made, so waiting on a desktop that is already
    // ready would time out.
    if (desktop.isReady())
        return;
    QSignalSpy ready(&desktop, &DesktopAppearance::ready);
    // A failure here leaves only this helper: the test is marked as failed, but the caller carries
    // on with its next line.
    QVERIFY(ready.wait());
}

void TestAppearance::firstRead_data()
{
    // An empty optional means the setting is not stored at all, which differs from a stored 0.
    // Both give no preference, and no preference gives the light look.
    QTest::addColumn<std::optional<uint>>("scheme");
    QTest::addColumn<bool>("wrapTwice");
    QTest::addColumn<Preference>("preference");
    QTest::addColumn<Scheme>("look");

    QTest::newRow("dark") << std::optional<uint>(1) << false << Preference::dark << Scheme::dark;
    QTest::newRow("dark, wrapped twice") << std::optional<uint>(1) << true << Preference::dark << Scheme::dark;
    QTest::newRow("light") << std::optional<uint>(2) << false << Preference::light << Scheme::light;
    QTest::newRow("light, wrapped twice") << std::optional<uint>(2) << true << Preference::light << Scheme::light;
    QTest::newRow("no preference") << std::optional<uint>(0) << false << Preference::none << Scheme::light;
    // A number other than 1 or 2 counts as no preference, not as an error: 7 ends in the same
    // result as 0.
    QTest::newRow("unknown value") << std::optional<uint>(7) << false << Preference::none << Scheme::light;
    QTest::newRow("no such setting") << std::optional<uint>() << false << Preference::none << Scheme::light;
}

void TestAppearance::firstRead()
{
    QFETCH(std::optional<uint>, scheme);
    QFETCH(bool, wrapTwice);
    QFETCH(Preference, preference);
    QFETCH(Scheme, look);

    if (scheme)
        m_portal->values[{ appearanceNamespace, colorSchemeKey }] = *scheme;
    m_portal->wrapTwice = wrapTwice;
    // Built after the fake is set up, so the first read already meets the row's value and
    // wrapping.
    DesktopAppearance desktop(QDBusConnection::sessionBus());
    DesktopTheme theme(&desktop);
    waitReady(desktop);
    // One read has to be enough, for the doubly wrapped rows as well.
    QCOMPARE(m_portal->reads, 1);
    QCOMPARE(desktop.preference(), preference);
    QCOMPARE(theme.scheme(), look);
    QCOMPARE(Brand::scheme(), look);
}

void TestAppearance::followsChanges()
{
    m_portal->values[{ appearanceNamespace, colorSchemeKey }] = uint(2);
    DesktopAppearance desktop(QDBusConnection::sessionBus());
    DesktopTheme theme(&desktop);
    waitReady(desktop);
    QCOMPARE(theme.scheme(), Scheme::light);

    QSignalSpy looks(&theme, &Theme::schemeChanged);
    m_portal->change(appearanceNamespace, colorSchemeKey, uint(1));
    QVERIFY(looks.wait());
    QCOMPARE(theme.scheme(), Scheme::dark);

    // Other settings and other namespaces are not ours; the next change of ours arrives after them
    // on the same connection, so nothing in between means they were ignored.
    m_portal->change(appearanceNamespace, QStringLiteral("accent-color"), uint(2));
    m_portal->change(QStringLiteral("org.gnome.desktop.interface"), colorSchemeKey, uint(2));
    m_portal->change(appearanceNamespace, colorSchemeKey, uint(0));
    QVERIFY(looks.wait());
    // The spy saw 1 turn the look dark, then 0 clear the preference and bring back light: two
    // changes.
    QCOMPARE(looks.count(), 2);
    QCOMPARE(desktop.preference(), Preference::none);
    QCOMPARE(theme.scheme(), Scheme::light);
}

void TestAppearance::forcedAppearanceWins()
{
    m_portal->values[{ appearanceNamespace, colorSchemeKey }] = uint(1);
    DesktopAppearance desktop(QDBusConnection::sessionBus());
    DesktopTheme theme(&desktop);
    // Forced before the event loop has run, so the portal's dark arrives when light is already
    // fixed.
    theme.setAppearance(Theme::Appearance::light);
    waitReady(desktop);
    QCOMPARE(desktop.preference(), Preference::dark);
    QCOMPARE(theme.scheme(), Scheme::light);

    // Watches the preference, not the look: with light forced, the look stays the same and there
    // would be no scheme change to wait for.
    QSignalSpy preference(&desktop, &DesktopAppearance::preferenceChanged);
    m_portal->change(appearanceNamespace, colorSchemeKey, uint(2));
    QVERIFY(preference.wait());
    theme.setAppearance(Theme::Appearance::dark);
    QCOMPARE(theme.scheme(), Scheme::dark);
    // Going back to system picks up the 2 that arrived while the look was forced, so dark turns to
    // light.
    theme.setAppearance(Theme::Appearance::system);
    QCOMPARE(theme.scheme(), Scheme::light);
}

// The portal says "dark" while our first read is still unanswered; the read's older "light" must
// not undo it.
void TestAppearance::changeDuringFirstReadWins()
{
    m_portal->values[{ appearanceNamespace, colorSchemeKey }] = uint(2);
    m_portal->holdRead = true;
    DesktopAppearance desktop(QDBusConnection::sessionBus());
    DesktopTheme theme(&desktop);
    // The read must have reached the fake before the change is sent, or the two would not overlap.
    QTRY_COMPARE(m_portal->reads, 1);

    QSignalSpy preference(&desktop, &DesktopAppearance::preferenceChanged);
    m_portal->change(appearanceNamespace, colorSchemeKey, uint(1));
    QVERIFY(preference.wait());
    QCOMPARE(theme.scheme(), Scheme::dark);

    m_portal->answerHeldRead();
    waitReady(desktop);
    QCOMPARE(desktop.preference(), Preference::dark);
    QCOMPARE(theme.scheme(), Scheme::dark);
}

void TestAppearance::noPortal()
{
    // Gives up only the bus name. The first read must still end in ready, with no preference.
    portalBus().unregisterService(portalService);
    DesktopAppearance desktop(QDBusConnection::sessionBus());
    DesktopTheme theme(&desktop);
    waitReady(desktop);
    QCOMPARE(desktop.preference(), Preference::none);
    QCOMPARE(theme.scheme(), Scheme::light);
}

// The portal is started on demand, so it may take its name on the bus after we subscribed.
void TestAppearance::portalStartsLater()
{
    portalBus().unregisterService(portalService);
    DesktopAppearance desktop(QDBusConnection::sessionBus());
    DesktopTheme theme(&desktop);
    waitReady(desktop);
    QCOMPARE(theme.scheme(), Scheme::light);

    // The name returns after the first read has ended, so that read cannot be what turns the look
    // dark.
    QVERIFY(portalBus().registerService(portalService));
    QSignalSpy looks(&theme, &Theme::schemeChanged);
    m_portal->change(appearanceNamespace, colorSchemeKey, uint(1));
    QVERIFY(looks.wait());
    QCOMPARE(theme.scheme(), Scheme::dark);
}

void TestAppearance::noBus()
{
    // Connecting to a socket that does not exist gives a disconnected connection object, which
    // DesktopAppearance must accept.
    const QDBusConnection none
        = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/corvane-bus"), QStringLiteral("no-bus"));
    QVERIFY(!none.isConnected());
    DesktopAppearance desktop(none);
    // Ready straight after construction, with no event loop in between, since there is no read to
    // wait for.
    QVERIFY(desktop.isReady());
    DesktopTheme theme(&desktop);
    QCOMPARE(theme.scheme(), Scheme::light);
}

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
