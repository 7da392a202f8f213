/*
 * Checks that a crash leaves a note and that the next launch reports it once. The program has two
 * roles: started with the child flag it installs the crash handlers and dies in the requested way,
 * otherwise it runs the tests. The main test starts this same program as a child, reads the note
 * it left, then hands the folder to reportPreviousCrash, whose requests go to a local HTTP sink.
 * The other tests write the note themselves, so they need no child.
 */
#include "Core/Telemetry.h"
#include "HttpSink.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/resource.h>

using namespace corvane;
using test::HttpSink;

namespace {

const QString childFlag = QStringLiteral("--crash-child");

// A real division by zero, so that the processor raises the signal; the sanitized build must not
// report it as a fault of ours first.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) void divideByZero()
{
    // volatile keeps the compiler from working out the quotient itself. The signal depends on a
    // processor that traps integer division by zero, as x86 does.
    volatile int one = 1;
    volatile int zero = 0;
    volatile int result = one / zero;
    (void)result;
}

// Kept out of line and behind volatile reads so the compiler cannot see the fault coming and
// turn it into something else.
[[gnu::noinline]] void crashBy(const QString& how)
{
    if (how == QStringLiteral("segv")) {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (how == QStringLiteral("fpe")) {
        divideByZero();
    } else if (how == QStringLiteral("bus")) {
        std::raise(SIGBUS);
    } else if (how == QStringLiteral("abort")) {
        std::abort();
    } else if (how == QStringLiteral("exception")) {
        throw std::runtime_error("the reply box vanished");
    } else if (how == QStringLiteral("exception-without-reason")) {
        throw 42;
    } else if (how == QStringLiteral("terminate")) {
        std::terminate();
    }
}

int runChild(const QString& how, const QString& dir)
{
    const rlimit noCore{ 0, 0 };
    // A core limit of zero means the deliberate crashes write no core files.
    setrlimit(RLIMIT_CORE, &noCore);
    Telemetry::installCrashHandlers(dir);
    crashBy(how);
    // Reached only for a name crashBy does not know; the parent then sees a normal exit and fails
    // its CrashExit check.
    return 0;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

int inFlight(const Telemetry& telemetry)
{
    return int(telemetry.findChildren<QNetworkReply*>().size());
}

} // namespace

class TestCrash : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> home;
    std::unique_ptr<HttpSink> sink;
    std::unique_ptr<Telemetry> telemetry;
    std::unique_ptr<QTemporaryDir> dir;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<test::TestHome>(); }

    // Runs before each table row as well as each plain test, so no request or note carries over.
    void init()
    {
        sink = std::make_unique<HttpSink>();
        telemetry = std::make_unique<Telemetry>();
        telemetry->configure(sink->url(), QStringLiteral("phc_test"), true, QStringLiteral("2.0"), false);
        dir = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        telemetry.reset();
        sink.reset();
        dir.reset();
    }

    // The digits in the note lines are Linux signal numbers; a bus error is 7 there but 10 on some
    // other systems.
    void noteOfADeathIsReportedOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<bool>("hasStack");
        QTest::newRow("segmentation fault") << "segv" << SIGSEGV << "Fatal signal 11" << false;
        QTest::newRow("bus error") << "bus" << SIGBUS << "Fatal signal 7" << false;
        QTest::newRow("division by zero") << "fpe" << SIGFPE << "Fatal signal 8" << false;
        QTest::newRow("abort") << "abort" << SIGABRT << "Fatal signal 6" << false;
        QTest::newRow("terminate without exception") << "terminate" << SIGABRT << "Fatal signal 6" << false;
        // The abort that follows an uncaught exception leaves the exception's note in place.
        QTest::newRow("uncaught exception")
            << "exception" << SIGABRT << "Uncaught std::runtime_error: the reply box vanished" << true;
        // The note spells out int, where typeid gives just i with GCC and Clang, so the handler
        // has to demangle the name.
        QTest::newRow("exception without reason") << "exception-without-reason" << SIGABRT << "Uncaught int: " << true;
    }

    void noteOfADeathIsReportedOnce()
    {
        QFETCH(QString, how);
        QFETCH(int, signal);
        QFETCH(QString, firstLine);
        QFETCH(bool, hasStack);
        // A folder that does not exist yet: installing the handlers makes it.
        const QString support = dir->filePath(QStringLiteral("support/Corvane"));
        QProcess child;
        // The program starts itself. With the program name this makes four arguments, which is
        // what main tests for.
        child.start(QCoreApplication::applicationFilePath(), { childFlag, how, support });
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // For a killed process QProcess gives the signal number as exit code on Unix. The handlers
        // must therefore let the original signal end the process after writing the note.
        QCOMPARE(child.exitCode(), signal);

        const QString note = QString::fromUtf8(readFile(Telemetry::crashFile(support)));
        if (hasStack) {
            // An exception note has the message line, then stack lines, and no final line feed; a
            // signal note is one line with a line feed.
            const QStringList lines = note.split(QLatin1Char('\n'));
            QCOMPARE(lines.first(), firstLine);
            QVERIFY2(lines.size() > 2, qPrintable(note));
            QVERIFY(!note.endsWith(QLatin1Char('\n')));
        } else {
            QCOMPARE(note, firstLine + QLatin1Char('\n'));
        }
        QVERIFY(!QFile::exists(Telemetry::crashFile(support) + QStringLiteral(".tmp")));

        telemetry->reportPreviousCrash(support);
        // Checked before any wait: the note is removed during the call, not after the requests
        // succeed.
        QVERIFY(!QFile::exists(Telemetry::crashFile(support)));
        QVERIFY(test::await(sink->waitForRequests(2)));
        QTRY_COMPARE(inFlight(*telemetry), 0);
        QCOMPARE(sink->requests().size(), 2);
        const test::RecordedRequest* report = nullptr;
        const test::RecordedRequest* event = nullptr;
        // Anything not sent to /api/err counts as the event; with exactly two requests, both
        // pointers set means one of each.
        for (const auto& request : sink->requests())
            (request.path() == QStringLiteral("/api/err") ? report : event) = &request;
        QVERIFY(report && event);
        const JSON body = JSON::parse(report->body);
        QCOMPARE(body[u"message"], JSON(QStringLiteral("Crash on previous run: ") + firstLine));
        QCOMPARE(body[u"type"], JSON(QStringLiteral("Crash")));
        QCOMPARE(body[u"url"], JSON(QStringLiteral("corvane-mac://crash")));
        QCOMPARE(body[u"stack"], JSON(note));
        QCOMPARE(event->path(), QStringLiteral("/ingest/capture/"));
        QCOMPARE(JSON::parse(event->body)[u"event"], JSON(QStringLiteral("app_crashed_previous_run")));

        // At the launch after that there is nothing left to report.
        telemetry->reportPreviousCrash(support);
        QCOMPARE(inFlight(*telemetry), 0);
    }

    void notesThatAreNotReported_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("content");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("kept");
        QTest::newRow("missing") << std::optional<QByteArray>() << true << false;
        // kept means the file is still there afterwards: an empty or undecodable note is neither
        // sent nor removed.
        QTest::newRow("empty") << std::optional<QByteArray>("") << true << true;
        QTest::newRow("not UTF-8") << std::optional<QByteArray>("\xff\xfe\xfd") << true << true;
        // Switched off: the note is still cleared away, so it is never reported later.
        QTest::newRow("telemetry off") << std::optional<QByteArray>("Fatal signal 11\n") << false << false;
    }

    void notesThatAreNotReported()
    {
        QFETCH(std::optional<QByteArray>, content);
        QFETCH(bool, enabled);
        QFETCH(bool, kept);
        const QString path = Telemetry::crashFile(dir->path());
        if (content)
            writeFile(path, *content);
        telemetry->setEnabled(enabled);
        telemetry->reportPreviousCrash(dir->path());
        QCOMPARE(inFlight(*telemetry), 0);
        QCOMPARE(QFile::exists(path), kept);
    }

    void noteOfOnlyLineFeeds()
    {
        // Two line feeds are content, so this is reported, unlike an empty note. No line has text,
        // so the word Crash takes the place of the first line.
        writeFile(Telemetry::crashFile(dir->path()), "\n\n");
        telemetry->reportPreviousCrash(dir->path());
        QVERIFY(test::await(sink->waitForRequests(2)));
        for (const auto& request : sink->requests()) {
            if (request.path() == QStringLiteral("/api/err"))
                QCOMPARE(JSON::parse(request.body)[u"message"], JSON(QStringLiteral("Crash on previous run: Crash")));
        }
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Tested before any test setup, since the child must only crash. Other arguments go on to Qt
    // Test.
    if (argc > 3 && QString::fromLocal8Bit(argv[1]) == childFlag)
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash.moc"
