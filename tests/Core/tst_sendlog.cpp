/*
 * Checks the log of sent replies: the bytes it writes, the questions it answers about past posts,
 * and what it does with a file it cannot fully read. A child process writes a log that the parent
 * then opens, which proves that the records pass through the file. The fast encoder is held
 * against the general JSON writer, so the two must change together. Damaged files are written by
 * hand, opened, and then added to, to show that nothing is lost and the log stays usable.
 */
#include "ChildProcess.h"
#include "Core/SendLog.h"
#include "Core/StoreWatch.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

namespace {

// Gives an empty array when the file cannot be opened, so a comparison with expected bytes fails
// in the normal way.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// qFatal ends the run, since a test without its input file would give a result that means nothing.
// The bytes are flushed when f is destroyed on return, before the caller opens a log on the path.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// The id and time are fixed so that parent and child build equal records and the file can be
// compared byte by byte. The quotes in the text make escaping part of that check. message,
// commentURL and browser stay unset.
SendRecord fullRecord()
{
    SendRecord r;
    r.id = QStringLiteral("REC-1");
    r.leadID = QStringLiteral("L1");
    r.productID = QStringLiteral("P1");
    r.site = Site::reddit;
    r.threadURL = QStringLiteral("https://www.reddit.com/r/SaaS/comments/abc/title/");
    r.title = QStringLiteral("T");
    r.text = QStringLiteral("Hi \"there\"");
    r.at = dateFromReferenceSeconds(60);
    r.outcome = SendRecord::Outcome::posted;
    r.proofPath = QStringLiteral("/tmp/p.png");
    r.testMode = true;
    r.by = QStringLiteral("you");
    return r;
}

const QString foundMessage = QStringLiteral("Found on the thread after Corvane was interrupted");

// The parent expects the file to keep this order of adding. The time 120.5 puts a fraction in the
// second date.
int childMain(const QStringList& args)
{
    SendLog log(args.value(0), std::make_shared<StoreWatch>());
    log.add(fullRecord());
    log.addFound(QStringLiteral("L2"), Site::x, QStringLiteral("https://x.com/a/status/1"), QStringLiteral("Post"),
        QStringLiteral("Yo"), dateFromReferenceSeconds(120.5), foundMessage);
    return 0;
}

// Sets no id, so the tests tell these records apart by leadID.
SendRecord record(const QString& leadID, Site site, const QDateTime& at, SendRecord::Outcome outcome,
    std::optional<QString> proofPath = std::nullopt)
{
    SendRecord r;
    r.leadID = leadID;
    r.site = site;
    r.threadURL = QStringLiteral("https://example.com/t");
    r.title = QStringLiteral("t");
    r.text = QStringLiteral("reply");
    r.at = at;
    r.outcome = outcome;
    r.proofPath = std::move(proofPath);
    return r;
}

// Keeps order and repeats, so comparing the result also checks the order in which a query returns
// records.
QStringList leadIDs(const QList<SendRecord>& records)
{
    QStringList ids;
    for (const SendRecord& r : records)
        ids << r.leadID;
    return ids;
}

} // namespace

class TestSendLog : public QObject {
    Q_OBJECT
    const std::shared_ptr<StoreWatch> watch = std::make_shared<StoreWatch>();

private Q_SLOTS:
    void survivesRestartWithExactBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("support/sent-log.json"));
        {
            // The block ends this log before the child writes to the same path, so nothing read
            // later goes through it.
            SendLog missing(path, watch);
            QVERIFY(missing.records().isEmpty());
        }
        QVERIFY(!QFile::exists(path)); // opening a missing log creates nothing

        QCOMPARE(test::runChild({ path }), 0);

        const SendLog log(path, watch);
        const QList<SendRecord> records = log.records();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0), fullRecord());
        const SendRecord& found = records.at(1);
        // The log makes this id itself, so it changes from run to run: only its form is checked,
        // and the value read back is spliced into the expected bytes below.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(found.id)
                    .hasMatch());
        QCOMPARE(found.outcome, SendRecord::Outcome::posted);
        QCOMPARE(found.message, foundMessage);
        QVERIFY(!found.testMode);

        // Keys are in alphabetical order, unset fields such as message in the first record are
        // left out rather than written as null, and slashes are not escaped. Dates are seconds
        // from the reference date, so 60 stays a whole number.
        const QByteArray expected
            = "[{\"at\":60,\"by\":\"you\",\"id\":\"REC-1\",\"leadID\":\"L1\",\"outcome\":\"posted\",\"productID\":"
              "\"P1\","
              "\"proofPath\":\"/tmp/p.png\",\"site\":\"reddit\",\"testMode\":true,\"text\":\"Hi \\\"there\\\"\","
              "\"threadURL\":\"https://www.reddit.com/r/SaaS/comments/abc/title/\",\"title\":\"T\"},"
              "{\"at\":120.5,\"id\":\""
            + found.id.toUtf8()
            + "\",\"leadID\":\"L2\",\"message\":\"Found on the thread after Corvane was interrupted\","
              "\"outcome\":\"posted\",\"site\":\"x\",\"testMode\":false,\"text\":\"Yo\",\"threadURL\":\"https://x.com/"
              "a/status/1\","
              "\"title\":\"Post\"}]";
        QCOMPARE(fileBytes(path), expected);
    }

    void directBytesMatchTheWriter()
    {
        // The log is written straight to bytes; they must be exactly what the one writer gives.
        SendRecord sparse;
        sparse.id = QStringLiteral("B");
        sparse.leadID = QStringLiteral("L");
        sparse.site = Site::hn;
        sparse.threadURL = QStringLiteral("https://news.ycombinator.com/item?id=1");
        // This is a null string, and the direct writer has to treat it as the general one does.
        sparse.title = QString();
        // Covers the cases where escaping can differ: a tab, quotes, a backslash, a control
        // character, a slash, and characters beyond ASCII. The emoji lie outside the basic plane
        // and take two UTF-16 units each, so they cannot be encoded unit by unit.
        sparse.text
            = QStringLiteral("Tabs\t, \"quotes\", back\\slash, \u0001 bell, caf\u00e9, \U0001F44D\U0001F3FD, /slash");
        sparse.at = QDateTime::fromMSecsSinceEpoch(1714557600123, Qt::UTC);
        sparse.outcome = SendRecord::Outcome::needsYou;
        SendRecord full = fullRecord();
        full.message = QStringLiteral("Posted, but marking the lead failed");
        full.commentURL = QStringLiteral("https://www.reddit.com/r/SaaS/comments/abc/title/c1/");
        full.browser = QStringLiteral("Chromium \u2014 Default");
        // A record with all optional fields set comes before one with none, so a field carried
        // over from one record to the next would show up.
        const QList<SendRecord> records{ full, sparse, fullRecord() };
        QCOMPARE(encodeJsonBytes(records), JSONEncoder::sorted(encodeJson(records)));
        QCOMPARE(encodeJsonBytes(QList<SendRecord>()), QByteArray("[]"));
        QList<SendRecord> many(40, sparse);
        QCOMPARE(encodeJsonBytes(many), JSONEncoder::sorted(encodeJson(many)));
    }

    void queries()
    {
        QTemporaryDir dir;
        SendLog log(dir.filePath(QStringLiteral("sent-log.json")), watch);
        const QDateTime t0 = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
        using O = SendRecord::Outcome;
        // One second before the start time checks that posted() leaves out earlier records; the
        // next one, exactly at the start, has to be included.
        log.add(record(QStringLiteral("before"), Site::reddit, t0.addSecs(-1), O::posted));
        log.add(record(QStringLiteral("atSince"), Site::reddit, t0, O::posted));
        // These three are later than any post on the log, so they would come out as the last post
        // if the outcome were ignored.
        log.add(record(QStringLiteral("failed"), Site::reddit, t0.addSecs(50), O::failed));
        log.add(record(QStringLiteral("needsYou"), Site::reddit, t0.addSecs(50), O::needsYou));
        log.add(record(QStringLiteral("skipped"), Site::reddit, t0.addSecs(50), O::skipped));
        log.add(record(QStringLiteral("tieFirst"), Site::reddit, t0.addSecs(30), O::posted));
        log.add(record(QStringLiteral("tieSecond"), Site::reddit, t0.addSecs(30), O::posted));
        log.add(record(QStringLiteral("onX"), Site::x, t0.addSecs(40), O::posted));

        QCOMPARE(leadIDs(log.posted(Site::reddit, t0)),
            (QStringList{ QStringLiteral("atSince"), QStringLiteral("tieFirst"), QStringLiteral("tieSecond") }));
        // Two posts share the latest time on reddit, and the one added first wins. Without a site
        // the search spans them all, and the post on x at 40 s beats those at 30 s.
        QCOMPARE(log.lastPosted(Site::reddit)->leadID, QStringLiteral("tieFirst"));
        QCOMPARE(log.lastPosted()->leadID, QStringLiteral("onX"));
        QVERIFY(!log.lastPosted(Site::hn));

        // The proof is the latest record of the lead that has a screenshot, whatever its outcome.
        log.add(record(QStringLiteral("L9"), Site::x, t0.addSecs(1), O::posted, QStringLiteral("/p/1.png")));
        log.add(record(QStringLiteral("L9"), Site::x, t0.addSecs(5), O::failed, QStringLiteral("/p/2.png")));
        // The newest record has no screenshot, so the proof falls back to the failed one at 5 s
        // rather than the posted one at 1 s.
        log.add(record(QStringLiteral("L9"), Site::x, t0.addSecs(9), O::posted));
        QCOMPARE(log.proof(QStringLiteral("L9"))->proofPath, QStringLiteral("/p/2.png"));
        QVERIFY(!log.proof(QStringLiteral("atSince")));
    }

    void undecodableRecordsAreKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kept");
        const QByteArray good = "{\"at\":1,\"id\":\"a\",\"leadID\":\"L\",\"outcome\":\"posted\",\"site\":\"reddit\","
                                "\"testMode\":false,\"text\":\"x\",\"threadURL\":\"u\",\"title\":\"t\"}";
        // The rows edit a copy, because replace() works in place and good is used again.
        QTest::newRow("missing testMode")
            << QByteArray(good).replace(",\"testMode\":false", "").prepend('[').append(']') << 0;
        QTest::newRow("unknown outcome") << QByteArray(good).replace("\"posted\"", "\"sent\"").prepend('[').append(']')
                                         << 0;
        QTest::newRow("unknown site") << QByteArray(good).replace("\"reddit\"", "\"facebook\"").prepend('[').append(']')
                                      << 0;
        // A number written as a string does not decode. It costs that record only, and the good
        // one beside it is kept.
        QTest::newRow("one bad among good")
            << "[" + good + "," + QByteArray(good).replace("\"at\":1", "\"at\":\"1\"") + "]" << 1;
        // A single record without the surrounding list is refused, even though the record itself
        // would decode.
        QTest::newRow("not a list") << good << 0;
        QTest::newRow("not JSON") << QByteArray("[{\"at\":") << 0;
    }
    void undecodableRecordsAreKeptAside()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sent-log.json"));
        writeFile(path, bytes);
        SendLog log(path, watch);
        QCOMPARE(log.records().size(), kept);
        // The copy set aside holds the whole original file, good records included, and there is
        // exactly one.
        const QStringList aside = QDir(dir.path()).entryList({ QStringLiteral("sent-log.json.unreadable-*") });
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileBytes(dir.filePath(aside.first())), bytes);

        SendRecord fresh = fullRecord();
        log.add(fresh);
        // Adding rewrites the file with the records that could be read plus the new one. Opening
        // it again finds no damage, so the count of copies set aside below stays at 1.
        QCOMPARE(SendLog(path, watch).records(), log.records());
        QCOMPARE(log.records().size(), kept + 1);
        QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("sent-log.json.unreadable-*") }).size(), 1);
    }
};

CORVANE_TEST_MAIN_WITH_CHILD(TestSendLog, childMain)
#include "tst_sendlog.moc"
