/*
 * Follows a run journal through begin, posting, finished and end, checking both the journal's
 * state and the JSON on disk. Recovery is tested by starting this same program as a child that
 * begins a post and is killed; a new RunJournal on the same file must then hand the cut-short run
 * over once. The tests share one path and init() removes the file before each of them, so a
 * journal has to be built after the file it should read is in place.
 */
#include "Core/Clock.h"
#include "Core/JSONEncoder.h"
#include "Core/StoreWatch.h"
#include "ManualClock.h"
#include "Sender/RunJournal.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>

using namespace corvane;

namespace {

// A missing file or broken JSON comes back as an empty object, whose lookups give default values.
QJsonObject fileObject(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The folder must already exist. A failed open marks the test as failed but returns from this
// helper only. The bytes are flushed when f goes out of scope, so a journal built afterwards reads
// them all.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A quarter second is exact in binary, so the time compares equal after a trip through the file
// and is written there as 700000000.25.
RunState::InFlight item(const QString& id)
{
    return { id, Site::reddit, QStringLiteral("https://www.reddit.com/r/a/comments/1/"), QStringLiteral("A thread"),
        QStringLiteral("Hello there"), dateFromReferenceSeconds(700000000.25) };
}

// The child: starts a run, begins posting "a", says so, then waits to be killed mid-post.
int childMain(const QString& path)
{
    RunJournal journal(path, std::make_shared<StoreWatch>());
    journal.begin({ QStringLiteral("a"), QStringLiteral("b") }, QStringLiteral("auto"));
    journal.posting(item(QStringLiteral("a")));
    // Printed after posting() has returned, so the parent kills the child with the post already on
    // disk. Without the flush the line could sit in the buffer until the sleep ends.
    std::fputs("posting\n", stdout);
    std::fflush(stdout);
    // Longer than the parent's ten-second wait, yet limited, so a child whose parent died ends by
    // itself.
    QThread::sleep(60);
    return 0;
}

} // namespace

class TestJournal : public QObject {
    Q_OBJECT
    const std::shared_ptr<StoreWatch> watch = std::make_shared<StoreWatch>();
    QTemporaryDir dir;
    // The support folder isn't there at first, so a journal's first write has to create it.
    QString path() const { return dir.filePath(QStringLiteral("support/run-journal.json")); }

private Q_SLOTS:
    // Set-aside copies of damaged files are left alone here; unreadableFiles() removes those
    // itself.
    void init() { QFile::remove(path()); }

    void freshInstall()
    {
        RunJournal journal(path(), watch);
        QVERIFY(!journal.state().active);
        QVERIFY(journal.state().leadIDs.isEmpty());
        QVERIFY(!journal.takeInterrupted());
        QVERIFY(!QFile::exists(path()));
    }

    // The file after each step of a run.
    void fileAfterEachStep()
    {
        RunJournal journal(path(), watch);
        journal.begin({ QStringLiteral("a"), QStringLiteral("b") }, QStringLiteral("auto"));
        QJsonObject file = fileObject(path());
        QCOMPARE(file.value(u"active").toBool(), true);
        QCOMPARE(file.value(u"by").toString(), QStringLiteral("auto"));
        QCOMPARE(file.value(u"leadIDs").toVariant().toStringList(), QStringList({ "a", "b" }));
        QVERIFY(file.value(u"done").toArray().isEmpty());
        QVERIFY(!file.contains(u"inFlight"));

        // There is one in-flight slot: the second call replaces x, though x was never finished.
        journal.posting(item(QStringLiteral("x")));
        journal.posting(item(QStringLiteral("a")));
        const QByteArray bytes = fileBytes(path());
        QVERIFY(bytes.contains("\"inFlight\":{\"at\":700000000.25,\"leadID\":\"a\",\"site\":\"reddit\",\"text\":"
                               "\"Hello there\",\"threadURL\":\"https://www.reddit.com/r/a/comments/1/\","
                               "\"title\":\"A thread\"}"));
        QVERIFY(!bytes.contains('\n'));

        // Finishing empties the in-flight slot and notes the id, and the repeated call adds no
        // second entry.
        journal.finished(QStringLiteral("a"));
        journal.finished(QStringLiteral("a"));
        journal.finished(QStringLiteral("z")); // not in leadIDs, still noted
        file = fileObject(path());
        QCOMPARE(file.value(u"done").toVariant().toStringList(), QStringList({ "a", "z" }));
        QVERIFY(!file.contains(u"inFlight"));

        // Beginning again without end() replaces the ids and clears the done list.
        journal.begin({ QStringLiteral("c") }, QStringLiteral("you"));
        QCOMPARE(journal.state().leadIDs, QStringList({ "c" }));
        QVERIFY(journal.state().done.isEmpty());

        journal.end();
        file = fileObject(path());
        // The file outlives the run, with active false, by kept and inFlight gone. QJsonObject
        // sorts its keys, so this says nothing of their order in the file.
        QCOMPARE(file.keys(), QStringList({ "active", "by", "done", "leadIDs", "startedAt" }));
        QCOMPARE(file.value(u"active").toBool(), false);
        QCOMPARE(file.value(u"by").toString(), QStringLiteral("you"));
        QVERIFY(!journal.takeInterrupted());
    }

    // A run is stamped with its start on the journal's clock, and so is the idle state after it.
    void stampsFromItsClock()
    {
        const auto clock = std::make_shared<test::ManualClock>();
        RunJournal journal(path(), watch, clock);
        journal.begin({ QStringLiteral("a") }, QStringLiteral("you"));
        const QDateTime began = clock->now();
        QCOMPARE(journal.state().startedAt, began);
        // The clock moves only when told, so the checks can be exact: the start stays put through
        // posting and finished, and end() stamps a time 90 seconds later.
        clock->advance(std::chrono::seconds(90));
        journal.posting(item(QStringLiteral("a")));
        journal.finished(QStringLiteral("a"));
        QCOMPARE(journal.state().startedAt, began);
        journal.end();
        QCOMPARE(journal.state().startedAt, clock->now());
    }

    // A process killed in the middle of a post leaves a journal handed over once at the next start.
    void killedMidPost()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_JOURNAL_CHILD"), path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(10000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("posting"));
        // The child gets no chance to call end(), so the file still says active with "a" in
        // flight.
        child.kill();
        QVERIFY(child.waitForFinished());

        RunJournal journal(path(), watch);
        const auto taken = journal.takeInterrupted();
        QVERIFY(taken);
        QVERIFY(taken->active);
        QCOMPARE(taken->by, QStringLiteral("auto"));
        QCOMPARE(taken->leadIDs, QStringList({ "a", "b" }));
        QVERIFY(taken->done.isEmpty());
        QCOMPARE(taken->inFlight, std::optional(item(QStringLiteral("a"))));
        // Taking the run also writes it to disk as inactive, so neither this journal nor a later
        // one reports it again.
        QVERIFY(!journal.takeInterrupted());
        QCOMPARE(fileObject(path()).value(u"active").toBool(), false);
        // And the next launch finds nothing either.
        QVERIFY(!RunJournal(path(), watch).takeInterrupted());
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QStringList>("leadIDs");
        QTest::addColumn<QString>("by");
        // A journal that cannot be read never says the last run ended: it counts as cut short,
        // with what can still be read of it.
        QTest::newRow("missing done") << QByteArray(R"({"active":true,"by":"auto","leadIDs":["a"],"startedAt":1})")
                                      << true << QStringList{ QStringLiteral("a") } << QStringLiteral("auto");
        QTest::newRow("wrong type") << QByteArray(R"({"active":"yes","by":"you","done":[],"leadIDs":[],"startedAt":1})")
                                    << true << QStringList() << QStringLiteral("you");
        // Nothing can be read here, so the run counts as active with no ids, and by falls back to
        // "you".
        QTest::newRow("not json") << QByteArray("{active") << true << QStringList() << QStringLiteral("you");
        QTest::newRow("other order, extra keys")
            << QByteArray(R"({"startedAt":5.5,"leadIDs":["a"],"extra":1,"done":[],"by":"qa","active":true})") << false
            << QStringList{ QStringLiteral("a") } << QStringLiteral("qa");
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, damaged);
        QFETCH(QStringList, leadIDs);
        QFETCH(QString, by);
        QDir().mkpath(QFileInfo(path()).absolutePath());
        // Copies left by earlier rows would spoil the count of one below. The listing gives bare
        // names, so the folder has to be added back.
        for (const QString& old : QFileInfo(path()).absoluteDir().entryList({ QStringLiteral("*.unreadable-*") }))
            QFile::remove(QFileInfo(path()).absoluteDir().filePath(old));
        writeFile(path(), bytes);
        RunJournal journal(path(), watch);
        QCOMPARE(journal.wasDamaged(), damaged);
        QVERIFY(journal.state().active);
        QCOMPARE(journal.state().by, by);
        QCOMPARE(journal.state().leadIDs, leadIDs);
        if (!damaged)
            QCOMPARE(referenceSeconds(journal.state().startedAt), 5.5);
        const QStringList aside
            = QFileInfo(path()).absoluteDir().entryList({ QStringLiteral("run-journal.json.unreadable-*") });
        QCOMPARE(aside.size(), damaged ? 1 : 0);
        if (damaged)
            QCOMPARE(QFileInfo(path()).absoluteDir().filePath(aside.first()), journal.damage().aside);
        // A launch killed before recovery finds the run still there, and still damaged.
        const RunJournal again(path(), watch);
        QVERIFY(again.state().active);
        QCOMPARE(again.wasDamaged(), damaged);
        QCOMPARE(again.damagedCopy(), journal.damagedCopy());
        // Recovery clears the damage as well as the run, so journals built from here on find an
        // ended run in a readable file.
        QVERIFY(journal.takeInterrupted().has_value());
        const RunJournal after(path(), watch);
        QVERIFY(!after.wasDamaged());
        QVERIFY(!RunJournal(path(), watch).takeInterrupted());
    }
};

int main(int argc, char** argv)
{
    // Has to come before the tests are started, or the child would run the whole suite and start
    // children of its own.
    if (const QByteArray child = qgetenv("CORVANE_JOURNAL_CHILD"); !child.isEmpty())
        return childMain(QString::fromLocal8Bit(child));
    QCoreApplication app(argc, argv);
    TestJournal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_journal.moc"
