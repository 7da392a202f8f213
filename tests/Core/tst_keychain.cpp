/*
 * Tests the Keychain against a real Secret Service on the session bus. A typical test loads
 * accounts, sets a value, which memory shows at once, flushes the write, and then reads it back
 * through a second Keychain with no memory of the first. Failures, early flushes, other threads
 * and a keychain that goes away too soon are each tried in turn. The case without a bus needs its
 * own environment, so the program starts itself again with a flag and reads the child's answer
 * from standard output.
 */
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "Keyring.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <thread>

using namespace corvane;
using namespace corvane::test;

namespace {

using StringMap = QMap<QString, QString>;

const QString childFlag = QStringLiteral("--keychain-child");

// Secret Service items under one service and account, counted over D-Bus rather than through
// the code under test, so a replace that left two items behind would show.
int itemCount(const QString& service, const QString& account)
{
    // SearchItems takes a map of attributes, which D-Bus can only send once StringMap has been
    // registered in initTestCase.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("SearchItems"));
    call << QVariant::fromValue(
        StringMap{ { QStringLiteral("server"), service }, { QStringLiteral("user"), account } });
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call);
    // -1 keeps a failed call apart from a true count of 0, so a test expecting no items can't pass
    // on a broken bus.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 2)
        return -1;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(answer.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(answer.arguments().at(1));
    // The service lists locked and unlocked items separately; both count, or an item in a locked
    // collection would seem to be gone.
    return int(unlocked.size() + locked.size());
}

// A second keychain on the same service: what the next launch would read.
std::optional<QString> readFresh(const QString& service, const QString& account)
{
    // The new object starts with nothing in memory, so what it returns after its load came from
    // the Secret Service.
    Keychain fresh(service);
    test::await(fresh.load({ account }));
    return fresh.get(account);
}

// The child's part of `withoutSecretService`: it runs with no reachable session bus.
int runChild()
{
    Keychain keychain(Keychain::serviceFor(QStringLiteral("nobus")));
    test::await(keychain.load({ QStringLiteral("mcp-token") }));
    keychain.set(QStringLiteral("secret-kept-in-memory-7f3a"), QStringLiteral("mcp-token"));
    test::await(keychain.flush());
    const std::optional<QString> value = keychain.get(QStringLiteral("mcp-token"));
    const QJsonObject result{ { QStringLiteral("loaded"), keychain.isLoaded() },
        { QStringLiteral("persistent"), keychain.isPersistent() },
        { QStringLiteral("value"), value.value_or(QString()) } };
    // The parent parses all of standard output as one JSON document, so the child must print
    // nothing else there.
    std::fputs(QJsonDocument(result).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

} // namespace

// All tests here share one keyring. Each test that stores items uses service names no other test
// uses, so what one leaves behind doesn't change another's counts.
class TestKeychain : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> home;

private Q_SLOTS:
    void initTestCase()
    {
        home = std::make_unique<test::TestHome>();
        qDBusRegisterMetaType<StringMap>();
        // When this fails, Qt Test skips the other slots, so a missing bus shows as one clear
        // message.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run this test through with-keyring.sh");
    }

    // The length is the four characters of "cvm_" plus unpadded Base64, which takes one character
    // for each started group of 6 bits. 32 bytes are 256 bits, so 43 characters and 47 in all; one
    // byte gives 2 and so 6. A negative count is treated as 0.
    void randomToken_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("length");
        QTest::newRow("mcp token") << 32 << 47;
        QTest::newRow("no bytes") << 0 << 4;
        QTest::newRow("one byte") << 1 << 6;
        QTest::newRow("two bytes") << 2 << 7;
        QTest::newRow("three bytes") << 3 << 8;
        QTest::newRow("negative") << -5 << 4;
    }

    void randomToken()
    {
        QFETCH(int, bytes);
        QFETCH(int, length);
        static const QRegularExpression form(QStringLiteral("^cvm_[A-Za-z0-9_-]*$"));
        const QString token = Keychain::randomToken(bytes);
        QCOMPARE(token.size(), length);
        QVERIFY2(form.match(token).hasMatch(), qPrintable(token));
        // Short tokens may repeat by chance, and with no bytes they are always the same, so only
        // long ones are asked to differ.
        if (bytes >= 16)
            QVERIFY(Keychain::randomToken(bytes) != token);
    }

    void serviceNames_data()
    {
        QTest::addColumn<std::optional<QString>>("profile");
        QTest::addColumn<QString>("service");
        QTest::newRow("none") << std::optional<QString>() << QStringLiteral("com.brimlake.corvane.v3");
        // An empty profile counts as none and gets no suffix.
        QTest::newRow("empty") << std::optional<QString>(QString()) << QStringLiteral("com.brimlake.corvane.v3");
        QTest::newRow("work") << std::optional<QString>(QStringLiteral("work"))
                              << QStringLiteral("com.brimlake.corvane.v3.profile.work");
    }

    void serviceNames()
    {
        QFETCH(std::optional<QString>, profile);
        QFETCH(QString, service);
        QCOMPARE(Keychain::serviceFor(profile), service);
    }

    // This has to be the first place in the process that asks for the profile, since the answer is
    // then kept. Slots run in the order they are declared, and the earlier ones hand the profile
    // in themselves. The later change to "other" must therefore have no effect.
    void profileIsReadOncePerProcess()
    {
        Settings::shared().setValue(QStringLiteral("CVProfile"), QStringLiteral("work"));
        QCOMPARE(Keychain::profile(), std::optional<QString>(QStringLiteral("work")));
        QCOMPARE(Keychain::service(), QStringLiteral("com.brimlake.corvane.v3.profile.work"));
        Settings::shared().setValue(QStringLiteral("CVProfile"), QStringLiteral("other"));
        QCOMPARE(Keychain::service(), QStringLiteral("com.brimlake.corvane.v3.profile.work"));
        QCOMPARE(Keychain::shared().serviceName(), QStringLiteral("com.brimlake.corvane.v3.profile.work"));
    }

    // With no accounts there is no answer to wait for, yet the keychain must still end up loaded.
    void loadingNoAccountsEndsAtOnce()
    {
        Keychain keychain(Keychain::serviceFor(QStringLiteral("nothing")));
        test::await(keychain.load({}));
        QVERIFY(keychain.isLoaded());
    }

    void setReplaceRemove()
    {
        const QString service = Keychain::serviceFor(QStringLiteral("replace"));
        const QString account = QStringLiteral("api-key-production");
        Keychain keychain(service);
        // Before a load the keychain doesn't claim that values are saved; it does so once the
        // Secret Service has answered.
        QVERIFY(!keychain.isPersistent());
        test::await(keychain.load({ account }));
        QVERIFY(keychain.isLoaded());
        QVERIFY(keychain.isPersistent());
        QCOMPARE(keychain.get(account), std::nullopt);

        keychain.set(QStringLiteral("first"), account);
        // Read before the flush: a set value is visible at once, without waiting for the write.
        QCOMPARE(keychain.get(account), std::optional<QString>(QStringLiteral("first")));
        test::await(keychain.flush());
        QCOMPARE(readFresh(service, account), std::optional<QString>(QStringLiteral("first")));

        // Two changes in a row: the later one is what stays, in memory and in the Secret Service.
        keychain.set(QStringLiteral("second"), account);
        // The accent and the snowman also show that text beyond ASCII comes back unchanged.
        keychain.set(QStringLiteral("third \u00e9\u2603"), account);
        QCOMPARE(keychain.get(account), std::optional<QString>(QStringLiteral("third \u00e9\u2603")));
        test::await(keychain.flush());
        QCOMPARE(readFresh(service, account), std::optional<QString>(QStringLiteral("third \u00e9\u2603")));
        // A replaced value must not leave its older item beside it, which reading through the
        // keychain alone might not reveal.
        QCOMPARE(itemCount(service, account), 1);

        // Setting no value removes the item itself and doesn't store an empty one.
        keychain.set(std::nullopt, account);
        QCOMPARE(keychain.get(account), std::nullopt);
        test::await(keychain.flush());
        QCOMPARE(readFresh(service, account), std::nullopt);
        QCOMPARE(itemCount(service, account), 0);

        // Removing what is not there is no failure.
        keychain.set(std::nullopt, QStringLiteral("never-set"));
        test::await(keychain.flush());
        QVERIFY(keychain.isPersistent());
    }

    void profilesAreKeptApart()
    {
        const QString account = QStringLiteral("mcp-token");
        const QString plain = Keychain::serviceFor(std::nullopt);
        const QString work = Keychain::serviceFor(QStringLiteral("work"));
        Keychain a(plain);
        Keychain b(work);
        test::await(a.load({ account }));
        test::await(b.load({ account }));
        a.set(QStringLiteral("plain-token"), account);
        test::await(a.flush());
        // Only the plain profile has been written so far, so the same account under "work" must
        // still be empty.
        QCOMPARE(readFresh(work, account), std::nullopt);
        b.set(QStringLiteral("work-token"), account);
        test::await(b.flush());
        QCOMPARE(readFresh(plain, account), std::optional<QString>(QStringLiteral("plain-token")));
        QCOMPARE(readFresh(work, account), std::optional<QString>(QStringLiteral("work-token")));
    }

    void setDuringLoadWins()
    {
        const QString service = Keychain::serviceFor(QStringLiteral("race"));
        const QString account = QStringLiteral("claude-long-code");
        {
            // A separate keychain stores the old value first, so that the load below has something
            // that could overwrite the new one.
            Keychain earlier(service);
            test::await(earlier.load({ account }));
            earlier.set(QStringLiteral("old"), account);
            test::await(earlier.flush());
        }
        Keychain keychain(service);
        // A QCoro task starts running when called and is deliberately not awaited yet, so the next
        // line sets its value while the load is still under way. The late answer "old" must not
        // replace it.
        QCoro::Task<void> loading = keychain.load({ account });
        keychain.set(QStringLiteral("new"), account);
        test::await(std::move(loading));
        QCOMPARE(keychain.get(account), std::optional<QString>(QStringLiteral("new")));
        test::await(keychain.flush());
        QCOMPARE(readFresh(service, account), std::optional<QString>(QStringLiteral("new")));
    }

    void aFailedWriteDoesNotStopLaterOnes()
    {
        // The sign-out after a failed write is what matters: left unwritten, the next launch would
        // sign the old account in again.
        const QString service = Keychain::serviceFor(QStringLiteral("failing"));
        const QString key = QStringLiteral("api-key-production");
        const QString token = QStringLiteral("mcp-token");
        Keychain keychain(service);
        test::await(keychain.load({ key, token }));
        keychain.set(QStringLiteral("old-account-key"), key);
        QVERIFY(test::await(keychain.flush()));
        // Attached after the first flush, so it counts only failures from here on.
        QSignalSpy failures(&keychain, &Keychain::writeFailed);

        QVERIFY(lockKeyring());
        keychain.set(QStringLiteral("token-while-locked"), token);
        // The flush ends with false instead of hanging or throwing. The failure is announced once
        // with its account, and the value stays readable in memory.
        QCOMPARE(test::await(keychain.flush()), false);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), token);
        QVERIFY(!keychain.isPersistent());
        QCOMPARE(keychain.get(token), std::optional<QString>(QStringLiteral("token-while-locked")));
        QVERIFY(unlockKeyring());

        keychain.set(std::nullopt, key);
        // The token's change is still the one that failed.
        QCOMPARE(test::await(keychain.flush()), false);
        // The flush as a whole reports failure because of the token, but the removal of the key
        // was carried out all the same.
        QCOMPARE(itemCount(service, key), 0);
        QCOMPARE(readFresh(service, key), std::nullopt);

        keychain.set(QStringLiteral("new-account-key"), key);
        keychain.set(QStringLiteral("token-after"), token);
        // Once the token has been written successfully, its earlier failure is forgotten: the
        // flush is true and the keychain counts as persistent again.
        QVERIFY(test::await(keychain.flush()));
        QVERIFY(keychain.isPersistent());
        // Still one signal: the second flush returned false for the old failure without announcing
        // it again.
        QCOMPARE(failures.size(), 1);
        QCOMPARE(readFresh(service, key), std::optional<QString>(QStringLiteral("new-account-key")));
        QCOMPARE(readFresh(service, token), std::optional<QString>(QStringLiteral("token-after")));
    }

    void flushWaitsForALoadUnderWay()
    {
        const QString service = Keychain::serviceFor(QStringLiteral("early"));
        const QString account = QStringLiteral("claude-long-code");
        Keychain keychain(service);
        QCoro::Task<void> loading = keychain.load({ account });
        keychain.set(QStringLiteral("set-while-loading"), account);
        QVERIFY(test::await(keychain.flush()));
        // Looked at without running the event loop again: the flush alone must have waited.
        QVERIFY(keychain.isLoaded());
        QVERIFY(keychain.isPersistent());
        QCOMPARE(itemCount(service, account), 1);
        // The task is awaited to its end while its keychain still exists.
        test::await(std::move(loading));
    }

    void droppedWhileTheSecretServiceAnswers()
    {
        // The application's parts come and go with their keychain; a write or a load still on its
        // way must not come back to a keychain that is gone.
        const QString service = Keychain::serviceFor(QStringLiteral("dropped"));
        const QString account = QStringLiteral("api-key-production");
        {
            auto keychain = std::make_unique<Keychain>(service);
            QCoro::Task<void> loading = keychain->load({ account });
            keychain->set(QStringLiteral("written-after-the-end"), account);
            // Lets the work start and then leaves the scope, so the keychain goes while its load
            // and its write may still be open.
            QCoreApplication::processEvents();
        }
        // The value must arrive even though the keychain that set it is gone; a secret already
        // handed over is not dropped.
        QTRY_COMPARE_WITH_TIMEOUT(itemCount(service, account), 1, 5000);
        // Keeps the event loop running a little longer, so that late answers are delivered while
        // the test can still notice a crash.
        QTest::qWait(200);
    }

    void setFromAnotherThread()
    {
        const QString service = Keychain::serviceFor(QStringLiteral("thread"));
        const QString account = QStringLiteral("mcp-token");
        Keychain keychain(service);
        test::await(keychain.load({ account }));
        // Joining the worker first means the value must be in memory as soon as set() returns,
        // whichever thread called it.
        std::thread worker([&] { keychain.set(QStringLiteral("from-worker"), account); });
        worker.join();
        QCOMPARE(keychain.get(account), std::optional<QString>(QStringLiteral("from-worker")));
        // The write-through is queued to the keychain's own thread.
        QTRY_COMPARE(readFresh(service, account), std::optional<QString>(QStringLiteral("from-worker")));
    }

    void withoutSecretService()
    {
        // A child with no reachable session bus and a home of its own: the secret must stay in
        // memory, be reported as not saved, and appear in no file.
        QTemporaryDir childHome;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The address points to a socket that doesn't exist, so connecting fails at once and the
        // real session bus isn't used.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/corvane-bus"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // All four point to the temporary directory, so files the child writes to its usual places
        // end up where the search below looks.
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            env.insert(QString::fromLatin1(name), childHome.path());
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), { childFlag });
        QVERIFY(child.waitForFinished(60000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QJsonObject result = QJsonDocument::fromJson(child.readAllStandardOutput()).object();
        // Loading counts as finished even without a service; only persistence is reported as
        // false.
        QCOMPARE(result.value(QStringLiteral("loaded")).toBool(), true);
        QCOMPARE(result.value(QStringLiteral("persistent")).toBool(), false);
        QCOMPARE(result.value(QStringLiteral("value")).toString(), QStringLiteral("secret-kept-in-memory-7f3a"));

        // Hidden files have to be asked for, otherwise dot files and dot directories would be left
        // out of the search.
        QDirIterator files(childHome.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("secret-kept-in-memory-7f3a"), qPrintable(file.fileName()));
        }
    }
};

// The flag is handled before Qt Test sees the arguments, as it would refuse an option it doesn't
// know. The application object comes first in both cases, because the keychain's asynchronous work
// needs an event loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == childFlag)
        return runChild();
    TestKeychain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain.moc"
