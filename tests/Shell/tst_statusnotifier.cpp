// The tray icon as the desktop sees it: a StatusNotifierItem on the session bus with its menu
// exported over dbusmenu. A watcher of our own on a private bus (dbus-run-session) takes the
// item's registration, then reads the item and its menu the way a panel would; the application
// runs on a virtual X display (xvfb-run), where the tray goes over D-Bus.
#include "Model/PostingState.h"
#include "ShellRig.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/TrayIcon.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMutex>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString watcherBus = QStringLiteral("watcher");

class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        const QMutexLocker lock(&m_lock);
        return m_registered;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service)
    {
        const QMutexLocker lock(&m_lock);
        m_registered.append(service);
    }
    void RegisterStatusNotifierHost(const QString&) { }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex m_lock;
    QStringList m_registered;
};

struct MenuNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    bool separator() const { return properties.value(QStringLiteral("type")).toString() == u"separator"; }
    bool visible() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
    bool enabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }
};

MenuNode readNode(const QDBusArgument& argument)
{
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children.append(readNode(qvariant_cast<QDBusArgument>(child.variant())));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

// The application answers on this thread, so the test never blocks on a call to it: it sends the
// call and keeps the event loop turning until the answer is in.
QDBusMessage ask(const QDBusMessage& call)
{
    QDBusPendingCall pending = QDBusConnection(watcherBus).asyncCall(call);
    if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }))
        return {};
    return pending.reply();
}

QVariant itemProperty(const QString& service, const QString& path, const QString& interface, const QString& name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = ask(get);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
}

// The menu's shown entries as a panel lists them: labels, "---" for separators.
QStringList shownEntries(const MenuNode& root)
{
    QStringList entries;
    for (const MenuNode& child : root.children) {
        if (!child.visible())
            continue;
        entries.append(child.separator() ? QStringLiteral("---") : child.label());
    }
    return entries;
}

} // namespace

class TestStatusNotifier : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    // The application asks the watcher and waits for the answer on its own thread, so the watcher
    // answers from another one.
    QThread watcherThread;
    Watcher* watcher = new Watcher;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs under dbus-run-session");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        home = std::make_unique<TestHome>();
        // The watcher is up before the application first asks whether there is a tray.
        watcher->moveToThread(&watcherThread);
        watcherThread.start();
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, watcherBus);
        QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                | QDBusConnection::ExportAllSignals));
        QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    }

    void cleanupTestCase()
    {
        QDBusConnection(watcherBus).unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        watcherThread.quit();
        watcherThread.wait();
        delete watcher;
    }

    void itemAndMenuOnTheBus()
    {
        QVERIFY(TrayIcon::trayAvailable());
        ShellRig rig;
        rig.posting->sendable = { Lead() };
        TrayIcon& tray = rig.makeShell().tray();
        rig.signIn();
        QVERIFY(tray.show());
        QTRY_COMPARE(watcher->items().size(), 1);
        const QString item = watcher->items().first();
        const QString itemPath = QStringLiteral("/StatusNotifierItem");
        const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

        QCOMPARE(
            itemProperty(item, itemPath, itemInterface, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QVERIFY(itemProperty(item, itemPath, itemInterface, QStringLiteral("ToolTip")).isValid());
        const QVariant menuPath = itemProperty(item, itemPath, itemInterface, QStringLiteral("Menu"));
        const QString menu = qvariant_cast<QDBusObjectPath>(menuPath).path();
        QVERIFY(!menu.isEmpty());

        QDBusMessage layout = QDBusMessage::createMethodCall(
            item, menu, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        layout << 0 << -1 << QStringList();
        QDBusMessage reply = ask(layout);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        MenuNode root = readNode(qvariant_cast<QDBusArgument>(reply.arguments().value(1)));
        QCOMPARE(shownEntries(root).first(), QStringLiteral("3 replies to review"));
        QVERIFY(shownEntries(root).contains(QStringLiteral("Send 1")));
        QVERIFY(shownEntries(root).contains(QStringLiteral("Open Corvane")));

        // The menu follows the model: paused, the Pause item reads Resume and Send is disabled.
        rig->posting().setPaused(true);
        ShellRig::settleViews();
        QTRY_VERIFY([&] {
            const QDBusMessage again = ask(layout);
            root = readNode(qvariant_cast<QDBusArgument>(again.arguments().value(1)));
            return shownEntries(root).first() == u"Posting is paused";
        }());
        QCOMPARE(shownEntries(root),
            (QStringList{ "Posting is paused", "Nothing posted this week yet", "---", "Review", "Send 1", "---",
                "Open Corvane", "Resume Posting", "Settings…", "Quit" }));
        for (const MenuNode& child : root.children) {
            if (child.label() == u"Send 1")
                QVERIFY(!child.enabled());
            // Keys go as the menu's own key property, which panels show beside the entry.
            if (child.label() == u"Quit")
                QVERIFY(child.properties.contains(QStringLiteral("shortcut")));
        }

        // A click on a menu entry, as the panel reports it, does what the entry says.
        const auto click = [&](const QString& label) {
            for (const MenuNode& child : root.children) {
                if (child.label() != label)
                    continue;
                QDBusMessage event = QDBusMessage::createMethodCall(
                    item, menu, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
                event << child.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
                ask(event);
                return true;
            }
            return false;
        };
        // With a tray to bring it back from, closing the window leaves Corvane running, unasked.
        rig.shell().window().show();
        rig.shell().window().close();
        QVERIFY(rig.settle());
        QVERIFY(!rig.shell().window().isVisible());
        QCOMPARE(rig.exits, 0);
        QVERIFY(rig.prompter->asked().isEmpty());
        QVERIFY(click(QStringLiteral("Open Corvane")));
        QTRY_VERIFY(rig.shell().window().isVisible());
    }
};

QTEST_MAIN(TestStatusNotifier)
#include "tst_statusnotifier.moc"
