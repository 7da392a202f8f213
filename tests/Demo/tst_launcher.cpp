// The demo launcher with the real application: it starts the services, signs the application in
// through the Secret Service (a keyring of the test's own), keeps the demo's settings and data in
// its own folders, keeps the service's account and the practice posts from one run to the next,
// has the application post to its own practice pages on whichever port they are, and ends with the
// application.
#include "Core/Keychain.h"
#include "Model/Prefs.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace corvane;
using namespace corvane::test;

namespace {

// Freed memory overwritten at once (with the per-thread cache, which would skip that, off): the
// application using an object it has deleted, at its quit say, crashes on every run instead of
// now and then. A run that posts in a real browser goes without, as the browser would inherit it.
QProcessEnvironment checkedMemory()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
    env.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.tcache_count=0"));
    return env;
}

// The launcher as a user starts it, on the offscreen platform, in a folder of the test's own or in
// the one an earlier run used.
struct Demo {
    QTemporaryDir folder;
    QString home = folder.path();
    QProcess process;
    QString output;

    Demo() = default;
    explicit Demo(const Demo& earlier)
        : home(earlier.home)
    {
    }

    void start(QStringList extra = {}, QProcessEnvironment env = checkedMemory())
    {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CORVANE_REPORT_FIRST_PAINT"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, [this] { output += QString::fromUtf8(process.readAll()); });
        process.start(QStringLiteral(DEMO_LAUNCHER),
            QStringList{ QStringLiteral("--app"), QStringLiteral(CORVANE_APP), QStringLiteral("--home"), home,
                QStringLiteral("--practice-port"), QStringLiteral("0") }
                + extra);
    }
    bool says(const QString& text, int milliseconds = 20000)
    {
        return QTest::qWaitFor([&] { return output.contains(text); }, milliseconds);
    }
    // The address the demo printed after `label`.
    QString address(const QString& label)
    {
        if (!says(label))
            return {};
        const qsizetype at = output.indexOf(label) + label.size();
        return output.mid(at, output.indexOf(u' ', at) - at).trimmed().section(u'\n', 0, 0);
    }
    QString support(const QString& file) const
    {
        return QDir(home).filePath(QStringLiteral("data/Corvane-Profile-Demo/") + file);
    }
    QString read(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Ctrl+C: the application quits by its own steps, then the launcher ends with its code.
    int interrupt()
    {
        ::kill(pid_t(process.processId()), SIGINT);
        const bool finished = process.waitForFinished(10000);
        output += QString::fromUtf8(process.readAll());
        if (!finished)
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // What a run that did not end cleanly leaves to say why: all that the launcher and the
    // application printed (the launcher names the application's exit code or crash), and the note
    // the application's crash handlers left.
    QString ending() const
    {
        const QString note = read(support(QStringLiteral("last-crash.txt")));
        return note.isEmpty() ? output : output + QStringLiteral("\ncrash note: ") + note;
    }
};

std::optional<QString> demoKey()
{
    Keychain keychain(Keychain::serviceFor(QStringLiteral("Demo")));
    await(keychain.load(QStringList{ QStringLiteral("api-key-staging") }));
    return keychain.get(QStringLiteral("api-key-staging"));
}

struct Answer {
    int status = 0;
    QByteArray body;
};

// One request as a client of the demo's web service (with the account's key) or a browser on its
// practice pages makes it.
Answer ask(const QByteArray& method, const QString& address, const QByteArray& body = {},
    const QByteArray& type = "application/json")
{
    QNetworkAccessManager network;
    QNetworkRequest request{ QUrl(address) };
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (const std::optional<QString> key = demoKey())
        request.setRawHeader("authorization", "Bearer " + key->toUtf8());
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, type);
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000))
        return {};
    reply->deleteLater();
    return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
}

QString statusOf(const QString& service, const QString& leadID)
{
    const QJsonArray leads
        = QJsonDocument::fromJson(ask("GET", service + QStringLiteral("api/products/prod-crm/leads")).body)
              .object()
              .value(QStringLiteral("leads"))
              .toArray();
    for (const QJsonValue& lead : leads)
        if (lead[QStringLiteral("id")].toString() == leadID)
            return lead[QStringLiteral("status")].toString();
    return QStringLiteral("no such lead");
}

} // namespace

class TestLauncher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsSignedInToTheDemoAccount()
    {
        Demo demo;
        demo.start();
        QVERIFY2(demo.says(QStringLiteral("first-paint")), qPrintable(demo.output));
        QVERIFY(demo.output.contains(QStringLiteral("account        demo@corvane.test, password ")));
        const std::optional<QString> key = demoKey();
        QVERIFY(key && key->startsWith(QStringLiteral("cvm_")));
        // Signed in: the account's approvals came down and were kept in the demo's own folder.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return demo.read(demo.support(QStringLiteral("approvals.json"))).contains(QStringLiteral("crm-07"));
            },
            20000));
        const QString settings = demo.read(QDir(demo.home).filePath(QStringLiteral("config/Corvane/settings.ini")));
        QVERIFY(settings.contains(QStringLiteral("CVProfile=Demo")));
        QVERIFY(settings.contains(QStringLiteral("CVTestMode=true")));
        QVERIFY2(demo.interrupt() == 0, qPrintable(demo.ending()));
    }

    // What the user did reaches the service and the practice pages, and a restart on the same
    // folder finds it all there; --fresh starts over from the demo account as first seeded.
    void aRestartKeepsTheServicesState()
    {
        Demo first;
        first.start();
        const QString service = first.address(QStringLiteral("web service    "));
        const QString practice = first.address(QStringLiteral("practice pages "));
        QVERIFY2(service.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(first.output));
        QVERIFY2(first.says(QStringLiteral("first-paint")), qPrintable(first.output));
        QCOMPARE(ask("PATCH", service + QStringLiteral("api/leads/crm-01"), R"({"status":"skipped"})").status, 200);
        QCOMPARE(ask("POST", service + QStringLiteral("api/messages/welcome-1/dismiss"), "{}").status, 200);
        QCOMPARE(ask("POST", practice + QStringLiteral("/r/SaaS/comments/crm-01/thread"), "text=Landed+here",
                     "application/x-www-form-urlencoded")
                     .status,
            303);
        QVERIFY2(first.interrupt() == 0, qPrintable(first.ending()));

        Demo again(first);
        again.start();
        const QString serviceAgain = again.address(QStringLiteral("web service    "));
        const QString practiceAgain = again.address(QStringLiteral("practice pages "));
        QVERIFY2(again.says(QStringLiteral("first-paint")), qPrintable(again.output));
        QCOMPARE(statusOf(serviceAgain, QStringLiteral("crm-01")), QStringLiteral("skipped"));
        QCOMPARE(ask("GET", serviceAgain + QStringLiteral("api/messages")).body, QByteArray(R"({"messages":[]})"));
        // The printed address lists the threads and the reply that landed on one.
        const QString root = QString::fromUtf8(ask("GET", practiceAgain + u'/').body);
        QVERIFY2(root.contains(QStringLiteral("<p>Landed here</p>")), qPrintable(root));
        QVERIFY(root.contains(QStringLiteral("href=\"/r/SaaS/comments/crm-01/thread\">Any CRM that isn't built")));
        QVERIFY(root.contains(QStringLiteral("href=\"/r/webdev/comments/notes-01/thread\"")));
        QVERIFY2(again.interrupt() == 0, qPrintable(again.ending()));

        QFile leftOver(again.support(QStringLiteral("left-over")));
        QVERIFY(leftOver.open(QIODevice::WriteOnly));
        leftOver.close();
        Demo fresh(first);
        fresh.start({ QStringLiteral("--fresh") });
        const QString serviceFresh = fresh.address(QStringLiteral("web service    "));
        const QString practiceFresh = fresh.address(QStringLiteral("practice pages "));
        QVERIFY2(fresh.says(QStringLiteral("first-paint")), qPrintable(fresh.output));
        QCOMPARE(statusOf(serviceFresh, QStringLiteral("crm-01")), QStringLiteral("new"));
        QVERIFY(ask("GET", serviceFresh + QStringLiteral("api/messages")).body.contains("welcome-1"));
        QCOMPARE(ask("GET", practiceFresh + QStringLiteral("/__practice/posts")).body, QByteArray("[]"));
        QVERIFY(!QFile::exists(again.support(QStringLiteral("left-over"))));
        QVERIFY2(fresh.interrupt() == 0, qPrintable(fresh.ending()));
    }

    // On a port of its own the practice pages are where the application posts: an approved reply
    // goes up, posted by the application itself in a real browser, and lands on this demo's pages.
    void practicePostsLandOnTheDemosOwnPages()
    {
        Demo demo;
        Prefs prefs = Prefs::defaults(true);
        prefs.testMode = true;
        prefs.autoPost = true;
        prefs.autoPostChosen = true;
        prefs.browserChosen = true;
        prefs.browser = BrowserChoice::corvaneProfile(QStringLiteral("Corvane"));
        prefs.mcpEnabled = false;
        QVERIFY(QDir().mkpath(demo.support(QString())));
        QFile file(demo.support(QStringLiteral("prefs.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(prefs.toJson().toObject()).toJson(QJsonDocument::Compact));
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUA_DRIVER_HEADLESS"), QStringLiteral("1"));
        demo.start({}, env);
        const QString practice = demo.address(QStringLiteral("practice pages "));
        QVERIFY2(demo.says(QStringLiteral("practice post on /"), 240000), qPrintable(demo.output));
        const QJsonArray posts
            = QJsonDocument::fromJson(ask("GET", practice + QStringLiteral("/__practice/posts")).body).array();
        QVERIFY(!posts.isEmpty());
        // The thread of one of the account's approved replies.
        const QStringList approvedThreads{ QStringLiteral("/r/startups/comments/crm-07/thread"),
            QStringLiteral("/r/sales/comments/crm-08/thread"),
            QStringLiteral("/r/programming/comments/notes-07/thread"),
            QStringLiteral("/r/SaaS/comments/notes-08/thread") };
        QVERIFY2(approvedThreads.contains(posts.first()[QStringLiteral("path")].toString()),
            qPrintable(posts.first()[QStringLiteral("path")].toString()));
        QVERIFY2(demo.interrupt() == 0, qPrintable(demo.ending()));
    }

    void startsSignedOutWhenAsked()
    {
        Demo demo;
        demo.start({ QStringLiteral("--signed-out") });
        QVERIFY2(demo.says(QStringLiteral("starting signed out")), qPrintable(demo.output));
        QVERIFY(demo.says(QStringLiteral("first-paint")));
        QCOMPARE(demoKey(), std::nullopt);
        QVERIFY2(demo.interrupt() == 0, qPrintable(demo.ending()));
    }

    void saysWhatIsMissing()
    {
        Demo demo;
        demo.process.start(QStringLiteral(DEMO_LAUNCHER),
            { QStringLiteral("--app"), demo.folder.filePath(QStringLiteral("nothing-here")) });
        QVERIFY(demo.process.waitForFinished(10000));
        QCOMPARE(demo.process.exitCode(), 1);
        QVERIFY(
            QString::fromUtf8(demo.process.readAllStandardOutput()).contains(QStringLiteral("no Corvane program at")));

        QProcess wrong;
        wrong.start(QStringLiteral(DEMO_LAUNCHER), { QStringLiteral("--leads"), QStringLiteral("many") });
        QVERIFY(wrong.waitForFinished(10000));
        QCOMPARE(wrong.exitCode(), 2);
        QVERIFY(QString::fromUtf8(wrong.readAllStandardError()).contains(QStringLiteral("usage: corvane-demo")));

        // Asking for the usage is not a mistake: it goes to the standard output, nothing starts.
        for (const QString& flag : { QStringLiteral("--help"), QStringLiteral("-h") }) {
            QProcess help;
            help.start(QStringLiteral(DEMO_LAUNCHER), { QStringLiteral("--signed-out"), flag });
            QVERIFY(help.waitForFinished(10000));
            QCOMPARE(help.exitCode(), 0);
            QVERIFY(QString::fromUtf8(help.readAllStandardOutput()).startsWith(QStringLiteral("usage: corvane-demo")));
            QVERIFY(help.readAllStandardError().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
