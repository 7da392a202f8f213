// Killed at any step of a practice post: the corvane program itself, started as a user starts it
// against the fake web service and the practice pages, posts an approved reply by itself (auto-post
// after its launch) and is killed with SIGKILL at one phase of the post. Its driver and the
// browser are left running, as they are after such a kill. Then it is started again normally.
// Every store must still read, the reply must end up on the practice thread exactly once and the
// lead marked sent on the web service exactly once, with the test acting as the user wherever the
// application leaves the cut-off reply to them: it presses the card's own buttons, as assistive
// technology does, on a display of its own.
#include "Core/JSON.h"
#include "Core/Keychain.h"
#include "Core/StoreWatch.h"
#include "DaemonProcess.h"
#include "FakeAccount.h"
#include "FakeWebService.h"
#include "Model/Prefs.h"
#include "PracticeServer.h"
#include "Review/ApprovalStore.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString leadID = QStringLiteral("k1");
const QString reply = QStringLiteral("Killed or not, this reply goes up once.");
const QString mcpToken = QStringLiteral("cvm_killed-test-token");

QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The application's folders for one row, and the program started on them.
struct Install {
    QTemporaryDir home;
    QUrl web;
    QString practice;
    quint16 mcpPort = freePort();

    QString config() const { return home.filePath(QStringLiteral("config")); }
    QString support() const { return home.filePath(QStringLiteral("data/Corvane")); }

    // Practice mode, the feed on the fake, automatic posting on, the own browser profile chosen
    // and the local MCP server on a port of its own: the first refresh after the launch arms the
    // post by itself.
    void prepare() const
    {
        QSettings settings(config() + QStringLiteral("/Corvane/settings.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("CVTestMode"), true);
        settings.setValue(QStringLiteral("CVUpdateFeed"), web.toString() + QStringLiteral("update.json"));
        Prefs prefs = Prefs::defaults(false);
        prefs.testMode = true;
        prefs.autoPost = true;
        prefs.autoPostChosen = true;
        prefs.browserChosen = true;
        prefs.browser = BrowserChoice::corvaneProfile(QStringLiteral("Corvane"));
        prefs.mcpEnabled = true;
        prefs.mcpPort = mcpPort;
        QDir().mkpath(support());
        QFile file(QDir(support()).filePath(QStringLiteral("prefs.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(prefs.toJson().toObject()).toJson(QJsonDocument::Compact));
    }

    // Offscreen, or on the display the test made, where its buttons are reached through the
    // accessibility bus.
    std::unique_ptr<QProcess> start(bool onDisplay = false) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), onDisplay ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        if (onDisplay)
            env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("CORVANE_API_BASE_URL"), web.toString());
        env.insert(QStringLiteral("CORVANE_STAGING_API_BASE_URL"), web.toString());
        env.insert(QStringLiteral("CORVANE_CONTENT_URL"), web.toString());
        env.insert(QStringLiteral("CORVANE_PRACTICE_URL"), practice);
        env.insert(QStringLiteral("CUA_DRIVER_HEADLESS"), QStringLiteral("1"));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(QStringLiteral(CORVANE_APP), QStringList());
        return process;
    }
};

// Every JSON store in the support folder still reads as JSON.
void storesRead(const QString& support)
{
    for (const QString& name : { QStringLiteral("approvals.json"), QStringLiteral("sent-log.json"),
             QStringLiteral("needs-you.json"), QStringLiteral("run-journal.json"), QStringLiteral("prefs.json") }) {
        QFile file(QDir(support).filePath(name));
        if (!file.exists())
            continue;
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        QJsonDocument::fromJson(file.readAll(), &error);
        QVERIFY2(
            error.error == QJsonParseError::NoError, qPrintable(name + QStringLiteral(": ") + error.errorString()));
    }
    QVERIFY(QDir(support).entryList({ QStringLiteral("*.corrupt*") }).isEmpty());
}

// The open "check if this one posted" item of the lead, from the application's own file.
QString interruptedItem(const QString& support)
{
    QFile file(QDir(support).filePath(QStringLiteral("needs-you.json")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject item = value.toObject();
        if (item.value(QStringLiteral("kind")).toString() == u"interrupted"
            && item.value(QStringLiteral("leadID")).toString() == leadID
            && !item.value(QStringLiteral("resolved")).toBool())
            return item.value(QStringLiteral("id")).toString();
    }
    return QString();
}

// The post history on disk holds the lead's reply as posted.
bool postedRecord(const QString& support)
{
    QFile file(QDir(support).filePath(QStringLiteral("sent-log.json")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
    return std::any_of(records.begin(), records.end(), [](const QJsonValue& record) {
        return record[QStringLiteral("leadID")].toString() == leadID
            && record[QStringLiteral("outcome")].toString() == u"posted";
    });
}

bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

// The browser processes running the application's own browser profile under `dataHome`.
QList<qint64> profileBrowsers(const QString& dataHome)
{
    const QByteArray profile = "--user-data-dir=" + QFile::encodeName(dataHome) + "/Corvane/CuaDriver/BrowserProfiles/";
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray args = cmdline.readAll();
        if (args.contains(profile) && running(entry.toLongLong()))
            found.append(entry.toLongLong());
    }
    return found;
}

// One tool call to the application's local MCP server, as Claude makes it.
JSON callTool(quint16 port, const QString& tool, const QJsonObject& arguments)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/mcp").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + mcpToken.toUtf8());
    const QJsonObject call{ { QStringLiteral("jsonrpc"), QStringLiteral("2.0") }, { QStringLiteral("id"), 1 },
        { QStringLiteral("method"), QStringLiteral("tools/call") },
        { QStringLiteral("params"),
            QJsonObject{ { QStringLiteral("name"), tool }, { QStringLiteral("arguments"), arguments } } } };
    QNetworkReply* answer = network.post(request, QJsonDocument(call).toJson(QJsonDocument::Compact));
    const bool answered = QTest::qWaitFor([answer] { return answer->isFinished(); }, 60000);
    const QByteArray body = answered ? answer->readAll() : QByteArray();
    answer->deleteLater();
    return JSON::parse(body);
}

// The session's accessibility bus, where the application shows its widgets to assistive
// technology: a button found there by its name is pressed as a screen reader presses it.
class Accessibility {
public:
    bool connect()
    {
        const QDBusMessage address
            = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
            return false;
        m_bus = QDBusConnection::connectToBus(address.arguments().first().toString(), QStringLiteral("killed-a11y"));
        return m_bus.isConnected();
    }

    // Presses the first button of that name in any application on the bus.
    bool press(const QString& button)
    {
        const QStringList services = m_bus.interface()->registeredServiceNames().value();
        for (const QString& service : services)
            if (service.startsWith(u':') && pressIn(service, QStringLiteral("/org/a11y/atspi/accessible/root"), button))
                return true;
        return false;
    }

private:
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
        const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, 5000);
    }

    bool pressIn(const QString& service, const QString& path, const QString& button)
    {
        const QDBusMessage children
            = call(service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        if (children.type() != QDBusMessage::ReplyMessage || children.arguments().isEmpty())
            return false;
        QList<QPair<QString, QString>> found;
        const QDBusArgument list = children.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString owner;
            QDBusObjectPath child;
            list.beginStructure();
            list >> owner >> child;
            list.endStructure();
            found.append({ owner, child.path() });
        }
        list.endArray();
        for (const auto& [owner, child] : found) {
            const QDBusMessage name = call(owner, child, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"), { QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name") });
            const bool named = name.type() == QDBusMessage::ReplyMessage && !name.arguments().isEmpty()
                && name.arguments().first().value<QDBusVariant>().variant().toString() == button;
            if (named
                && call(owner, child, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), { 0 }).type()
                    == QDBusMessage::ReplyMessage)
                return true;
            if (pressIn(owner, child, button))
                return true;
        }
        return false;
    }

    QDBusConnection m_bus{ QStringLiteral("none") };
};

} // namespace

class TestKilled : public QObject {
    Q_OBJECT
    PracticeServer m_practice;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_practice.listen());
        // The sign-in a previous launch left, and the local MCP server's token, in this session's
        // own Secret Service.
        Keychain keychain(Keychain::serviceFor(std::nullopt));
        await(keychain.load(QStringList{ QStringLiteral("api-key-staging"), QStringLiteral("mcp-token") }));
        keychain.set(QStringLiteral("key-1"), QStringLiteral("api-key-staging"));
        keychain.set(mcpToken, QStringLiteral("mcp-token"));
        QVERIFY(await(keychain.flush()));
        QVERIFY(keychain.isPersistent());
    }

    void killedAtAPhaseAndStartedAgain_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("journal written") << "journal";
        QTest::newRow("before the press") << "beforePress";
        QTest::newRow("right after the press") << "afterPress";
        QTest::newRow("after the proof") << "afterProof";
    }
    void killedAtAPhaseAndStartedAgain()
    {
        QFETCH(QString, phase);
        FakeWebService web;
        FakeAccount account(web);
        account.addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        QJsonObject lead = FakeAccount::lead(
            leadID, QStringLiteral("p1"), QStringLiteral("reddit"), QStringLiteral("approved"), reply);
        lead.insert(QStringLiteral("url"),
            QStringLiteral("https://www.reddit.com/r/") + phase + QStringLiteral("/comments/k1/"));
        account.addLead(lead);
        web.script("GET", QStringLiteral("update.json"), FakeAnswer::json(R"({"version":"0.0.1"})"));
        const QString thread = QStringLiteral("/r/") + phase + QStringLiteral("/comments/k1/thread");
        const auto sentMarks = [&web] {
            qsizetype marks = 0;
            for (const FakeRequest& request : web.requestsTo(QStringLiteral("api/leads/") + leadID))
                if (request.method == "PATCH"
                    && QJsonDocument::fromJson(request.body).object().value(QStringLiteral("status")).toString()
                        == u"sent")
                    ++marks;
            return marks;
        };

        Install install;
        install.web = web.base();
        install.practice = m_practice.baseUrl();
        install.prepare();
        // Approved here too, as the review screen left it.
        ApprovalStore(
            QDir(install.support()).filePath(QStringLiteral("approvals.json")), std::make_shared<StoreWatch>())
            .approve(Lead::fromJson(lead), QStringLiteral("app"), QDateTime::currentDateTimeUtc());
        const QString journal = QDir(install.support()).filePath(QStringLiteral("run-journal.json"));
        const QString proofs = QDir(install.support()).filePath(QStringLiteral("Proof"));
        QDir().mkpath(proofs);

        // The whole application, killed the moment the phase is reached.
        const std::unique_ptr<QProcess> first = install.start();
        const qint64 pid = first->processId();
        QVERIFY(pid > 0);
        bool killed = false;
        const auto kill = [&] {
            if (!killed)
                killed = ::kill(pid_t(pid), SIGKILL) == 0;
        };
        QObject context;
        if (phase == u"journal") {
            // The run reloads the lead once its journal is written, before it posts anything.
            QObject::connect(&web, &FakeWebService::requestReceived, &context, [&](const FakeRequest& request) {
                if (request.path.startsWith(QStringLiteral("api/products/p1/leads"))
                    && readJson(journal).value(QStringLiteral("active")).toBool())
                    kill();
            });
        } else if (phase == u"beforePress") {
            // The browser asks for the thread: the reply is not even pasted yet.
            QObject::connect(
                &m_practice, &PracticeServer::requested, &context, [&](const QByteArray& method, const QString& path) {
                    if (method == "GET" && path == thread)
                        kill();
                });
        } else if (phase == u"afterPress") {
            QObject::connect(&m_practice, &PracticeServer::posted, &context, [&] { kill(); });
        } else {
            auto* watcher = new QFileSystemWatcher({ proofs }, &context);
            QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, &context, [&] {
                if (!QDir(proofs).entryList({ QStringLiteral("*-proof.png") }).isEmpty())
                    kill();
            });
        }
        QVERIFY2(QTest::qWaitFor([&] { return killed; }, 180000), qPrintable(phase + QStringLiteral(" never came")));
        QVERIFY(first->waitForFinished(10000));
        QObject::disconnect(&m_practice, nullptr, &context, nullptr);
        QObject::disconnect(&web, nullptr, &context, nullptr);

        // What a kill leaves once the post has begun: the driver daemon, named after the killed
        // copy, and its browser. (The journal is written before the driver is started.)
        const qint64 daemon = daemonOf(QDir(install.support()).filePath(QStringLiteral("cv-cua-%1.sock").arg(pid)));
        const QList<qint64> browsers = profileBrowsers(install.home.filePath(QStringLiteral("data")));
        if (phase != u"journal") {
            QVERIFY(daemon > 0 && !browsers.isEmpty());
        }

        storesRead(install.support());
        // The reply on its way when the kill came, and whether its post got as far as its record
        // in the post history. (A kill that comes only as late as the proof may find the post
        // recorded, and finished in the journal too.) Only a reply cut off before its record is
        // the user's to check.
        const bool cutOff = readJson(journal).contains(QStringLiteral("inFlight"));
        if (phase == u"beforePress" || phase == u"afterPress")
            QVERIFY(cutOff);
        const bool asked = cutOff && !postedRecord(install.support());
        const qsizetype before = m_practice.postsTo(thread).size();
        QVERIFY(before <= 1);
        if (phase == u"journal" || phase == u"beforePress")
            QCOMPARE(before, 0);
        if (phase == u"afterPress" || phase == u"afterProof")
            QCOMPARE(before, 1);

        // Started again as the user starts it, with the founder-message answer (which the launch
        // waits for before its recovery) slower than the auto-post check the first refresh arms.
        web.script("GET", QStringLiteral("api/messages"), FakeAnswer::json(R"({"messages":[]})").delayed(5000));
        // On a display where the user could answer its card, when there is one to answer.
        std::unique_ptr<XvfbDisplay> display;
        if (asked) {
            display = std::make_unique<XvfbDisplay>();
            QVERIFY(display->ready());
        }
        const std::unique_ptr<QProcess> again = install.start(asked);
        if (!asked) {
            // Nothing was on its way: the recovery picks the run up and posts the reply, unless
            // the post had been recorded before the kill. Then it went up, and only the "sent"
            // mark the web service may still lack is made.
            if (daemon > 0)
                QVERIFY(QTest::qWaitFor([&] { return !running(daemon); }, 30000));
            QVERIFY2(QTest::qWaitFor([&] { return sentMarks() == 1; }, 180000), qPrintable(phase));
        } else {
            // The reply was on its way and this launch can't tell whether it went up: it is the
            // user's to check, and nothing posts it by itself, Claude's tools included. The test
            // looks at the thread as the user would, then answers with the card's buttons.
            QString item;
            QVERIFY(QTest::qWaitFor([&] { return !(item = interruptedItem(install.support())).isEmpty(); }, 120000));
            // By the time the recovery has run, before anything could post, the driver and the
            // browser the killed copy left are gone.
            QVERIFY(!running(daemon));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return std::none_of(browsers.cbegin(), browsers.cend(), [](qint64 pid) { return running(pid); });
                },
                20000));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return callTool(install.mcpPort, QStringLiteral("list_needs_you"), {}).objectValue() != nullptr;
                },
                30000));
            QCOMPARE(m_practice.postsTo(thread).size(), before);
            const JSON dismissed = callTool(
                install.mcpPort, QStringLiteral("dismiss_needs_you"), QJsonObject{ { QStringLiteral("id"), item } });
            // Refused while the reply may still go out.
            QCOMPARE(dismissed[u"result"][u"isError"], JSON(true));
            callTool(install.mcpPort, QStringLiteral("send_approved"), {});
            QTest::qWait(2000);
            QCOMPARE(m_practice.postsTo(thread).size(), before);
            QCOMPARE(interruptedItem(install.support()), item);
            Accessibility accessibility;
            QVERIFY(accessibility.connect());
            const QString button = before == 1 ? QStringLiteral("It Posted") : QStringLiteral("Post Again");
            QVERIFY2(QTest::qWaitFor([&] { return accessibility.press(button); }, 60000), qPrintable(button));
            QVERIFY2(QTest::qWaitFor([&] { return sentMarks() >= 1; }, 180000), qPrintable(phase));
        }
        // The recovery settles the journal once the slow founder-message answer is in; a mark the
        // killed copy still owed may have been made by the first refresh before that.
        QVERIFY2(QTest::qWaitFor([&] { return !readJson(journal).value(QStringLiteral("active")).toBool(); }, 60000),
            qPrintable(phase));
        // Whatever else is still to come has a moment to show itself.
        QTest::qWait(2000);
        QCOMPARE(m_practice.postsTo(thread).size(), 1);
        QCOMPARE(sentMarks(), 1);
        // Nothing is left asking whether it went up.
        QCOMPARE(interruptedItem(install.support()), QString());

        again->terminate();
        QVERIFY(again->waitForFinished(15000));
        storesRead(install.support());
    }
};

QTEST_GUILESS_MAIN(TestKilled)
#include "tst_killed.moc"
