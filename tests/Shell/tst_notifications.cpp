// Desktop notifications and the launcher badge, against a small notification server and a signal
// listener on a private session bus (the test runs under dbus-run-session).
#include "NotificationServer.h"
#include "Platform/LauncherBadge.h"
#include "Platform/SystemNotice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Listens for the launcher entry's Update signal.
class BadgeListener : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, so the test can match each entry to the call that caused it.
    QList<QPair<QString, QVariantMap>> updates;

public Q_SLOTS:
    // The slot is connected by its written signature, so changing these parameter types means
    // changing the SLOT() text in launcherBadge() as well.
    void update(const QString& app, const QVariantMap& properties) { updates.append(qMakePair(app, properties)); }
};

} // namespace

// The tests talk over a real session bus, so results arrive through the event loop and are waited
// for, not read at once.
class TestNotifications : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the tests, so a missing bus shows up as one
    // clear message.
    void initTestCase() { QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs under dbus-run-session"); }

    void oneNotificationPerCall()
    {
        NotificationServer server;
        QVERIFY(server.registered());

        SystemNotice notice(QDBusConnection::sessionBus());
        notice.post(QStringLiteral("Corvane picked up where it left off"), QStringLiteral("1 reply was posted."));
        // The same text is posted twice on purpose: equal notifications must not be merged into
        // one.
        notice.post(QStringLiteral("Corvane picked up where it left off"), QStringLiteral("1 reply was posted."));
        QTRY_COMPARE(server.calls.size(), 2);
        for (const NotificationServer::Call& call : server.calls) {
            QCOMPARE(call.app, QStringLiteral("Corvane"));
            // A new notification each time: none replaces another.
            QCOMPARE(call.replaces, 0u);
            QCOMPARE(call.summary, QStringLiteral("Corvane picked up where it left off"));
            QCOMPARE(call.body, QStringLiteral("1 reply was posted."));
            QVERIFY(call.actions.isEmpty());
            // No hints: no sound of our own, no category.
            QVERIFY(call.hints.isEmpty());
            // Minus one leaves it to the notification server to choose how long the message stays.
            QCOMPARE(call.timeout, -1);
        }
        // Nothing more arrives later.
        QTest::qWait(100);
        // The earlier wait ended as soon as there were two calls, so only this second look would
        // catch a third.
        QCOMPARE(server.calls.size(), 2);
    }

    void noServerMeansNoNotification()
    {
        // The test means nothing if some server owns the name, so this is checked first.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.Notifications")));
        SystemNotice notice(QDBusConnection::sessionBus());
        notice.post(QStringLiteral("Title"), QStringLiteral("Body"));
        // Without a bus at all, too.
        SystemNotice offline(QDBusConnection(QStringLiteral("not connected")));
        // The connection name was never opened, which gives an unconnected bus. There is no result
        // to compare; the test passes if both posts return and the short wait brings no trouble.
        offline.post(QStringLiteral("Title"), QStringLiteral("Body"));
        QTest::qWait(50);
    }

    void launcherBadge()
    {
        // The listener has a bus connection of its own, so the signals really travel over the bus.
        QDBusConnection listenerBus
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("listener"));
        BadgeListener listener;
        // The empty service and path accept the signal from any sender and object. It must be
        // connected before the first set(), because D-Bus does not keep signals for late
        // listeners.
        QVERIFY(listenerBus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap))));

        LauncherBadge badge(QDBusConnection::sessionBus(), QStringLiteral("corvane.desktop"));
        // Three calls give two signals: the first 3 is sent, the repeated 3 is not, and 0 is sent
        // with count-visible false to hide the badge.
        badge.set(3);
        badge.set(3);
        badge.set(0);
        QTRY_COMPARE(listener.updates.size(), 2);
        QCOMPARE(listener.updates[0].first, QStringLiteral("application://corvane.desktop"));
        QCOMPARE(listener.updates[0].second.value(QStringLiteral("count")).toLongLong(), 3);
        QCOMPARE(listener.updates[0].second.value(QStringLiteral("count-visible")).toBool(), true);
        QCOMPARE(listener.updates[1].second.value(QStringLiteral("count-visible")).toBool(), false);
        QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
    }
};

// No widgets are used, so the test needs no display.
QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
