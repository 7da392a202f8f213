/*
 * Checks that the stores lose nothing when a write fails or a file is damaged. A store is opened
 * on a path with a StoreWatch, to which it reports failed writes, later success and damaged files;
 * the tests collect these reports in a list. Failures come from a real small disk that is filled
 * up, or from a fault hook set for the whole process, and damage comes from bytes written straight
 * into the file. Most tests then open a second store on the same path, to compare what is on disk
 * with what the first one holds in memory.
 */
#include "Core/FileWrite.h"
#include "Core/NeedsYouStore.h"
#include "Core/Pacer.h"
#include "Core/SendLog.h"
#include "Core/Settings.h"
#include "Core/StoreWatch.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// A missing or unreadable file gives empty bytes, just as an empty file does. Where the difference
// matters, the tests check for existence or for content separately.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Plants bytes in place through plain QFile, past the stores and their watch, so a damaged file
// can be set up without any report.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // The flush brings out a write error here, where it can still be seen, and not later when the
    // file is closed. A failed set-up ends the whole run, as no later check would mean anything.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
        qFatal("cannot write %s", qPrintable(path));
}

// Lists the copies kept of one store file, which are recognised by the suffix after the full file
// name.
QStringList asideFiles(const QString& folder, const QString& name)
{
    return QDir(folder).entryList({ name + QStringLiteral(".unreadable-*") }, QDir::Files);
}

// Everything in the folder but the one store file and its kept copies: a failed write leaves
// no half-written file behind.
QStringList strays(const QString& folder, const QString& name)
{
    QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // What remains is what should not be there. Tests on the small disk still expect one name,
    // "filler", the file that takes up the room.
    found.removeIf(
        [&](const QString& file) { return file == name || file.startsWith(name + QStringLiteral(".unreadable-")); });
    return found;
}

// Builds a record whose lead, link and text all follow from the id, so records with different ids
// differ throughout. The outcome is posted, which makes it count towards the daily caps.
SendRecord post(const QString& id, Site site, const QDateTime& at)
{
    SendRecord r;
    r.id = id;
    r.leadID = QStringLiteral("lead-") + id;
    r.site = site;
    r.threadURL = QStringLiteral("https://example.com/t/") + id;
    r.title = QStringLiteral("t");
    r.text = QStringLiteral("reply ") + id;
    r.at = at;
    r.outcome = SendRecord::Outcome::posted;
    return r;
}

// The tests cut this text by position: they drop the last byte to reopen the list, or the first
// and last to get the bare record. That relies on the brackets being the outermost bytes, with no
// line break after them.
QByteArray logBytes(const QList<SendRecord>& records)
{
    return encodeJsonBytes(records);
}

// The file has to be open for its time to be set. It is opened for reading as well because
// WriteOnly alone would empty it.
void setModified(const QString& path, const QDateTime& at)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(at, QFileDevice::FileModificationTime))
        qFatal("cannot set the time of %s", qPrintable(path));
}

} // namespace

// All the tests report to the one watch held here, unless a test makes its own. It lives as long
// as the test object and so outlasts the stores made inside a test.
class TestStores : public QObject {
    Q_OBJECT
    const std::shared_ptr<StoreWatch> watch = std::make_shared<StoreWatch>();

    // The reports of the current test in the order they came. It is read straight after a store
    // call, with no event loop in between, so reports have to arrive during the call itself.
    QList<StoreEvent> events;
    QMetaObject::Connection listening;

private Q_SLOTS:
    // Runs before each test and before each row of a table, so no row sees the reports of another.
    void init()
    {
        events.clear();
        // The connection is kept so that cleanup can end it. Without that, each further test would
        // add one more listener and every report would be counted several times.
        listening = connect(
            watch.get(), &StoreWatch::reported, this, [this](const StoreEvent& event) { events.append(event); });
    }
    // Qt Test calls this also after a failed check, which leaves the test early and skips any
    // reset further down in it.
    void cleanup()
    {
        disconnect(listening);
        // The hook holds references to variables of the test that set it, so it must not remain
        // set once that test is over.
        setFileWriteFault(nullptr);
    }

    // Follows one log through a full disk and back: one record saved, two that can't be, and a
    // fourth whose write brings all of them to disk.
    void fullDiskKeepsTheOldFileAndTellsOnce()
    {
        SmallDisk disk;
        // Where a small disk can't be mounted the test is skipped with the reason, and does not
        // fail.
        if (const QString why = disk.mount("256k"); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString path = disk.path(QStringLiteral("sent-log.json"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        SendLog log(path, watch);
        log.add(post(QStringLiteral("a"), Site::reddit, now));
        const QByteArray before = fileBytes(path);
        QVERIFY(!before.isEmpty());

        disk.fill();
        SendRecord big = post(QStringLiteral("b"), Site::reddit, now);
        // Makes the new content much larger than the old file, so that it can't fit into what
        // little room may be left.
        big.text = QString(8192, u'y');
        log.add(big);
        log.add(post(QStringLiteral("c"), Site::x, now));
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(log.records().size(), 3); // nothing in memory is thrown away
        QCOMPARE(strays(disk.folder(), QStringLiteral("sent-log.json")), QStringList{ QStringLiteral("filler") });
        QCOMPARE(events.size(), 1); // once, not once per write
        QCOMPARE(events.first().kind, StoreEvent::Kind::notSaved);
        QCOMPARE(events.first().path, path);
        QVERIFY(events.first().error && events.first().error->diskFull());

        // A new file (a proof screenshot) is not left half-written either.
        const QString shot = disk.path(QStringLiteral("shot.png"));
        // Called directly and not through a store, the write returns its error to the caller. It
        // tells the watch nothing, which is why the count at the end of this test is two.
        const std::optional<FileWriteError> error = writeFileAtomically(shot, QByteArray(64 * 1024, 'p'));
        QVERIFY(error && error->diskFull());
        QVERIFY(!QFile::exists(shot));

        disk.free();
        log.add(post(QStringLiteral("d"), Site::hn, now));
        // A second log read from the disk must equal the one in memory: a, b, c and d, so the two
        // records that failed were written together with the last.
        QCOMPARE(SendLog(path, watch).records(), log.records());
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.last().kind, StoreEvent::Kind::saved);
    }

    void injectedWriteFailureKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("needs-you.json"));
        NeedsYouStore store(path, watch);
        const QDateTime at = dateFromReferenceSeconds(60);
        store.add(NeedsYou(
            NeedsYou::Kind::captcha, QStringLiteral("L1"), Site::reddit, std::nullopt, QStringLiteral("d"), at));
        const QByteArray before = fileBytes(path);
        // The hook gets the path about to be written and returns an error number, or 0 to let the
        // write go on. Only this store fails; the copies and other files are not touched.
        setFileWriteFault([&](const QString& target) { return target == path ? EIO : 0; });
        store.add(
            NeedsYou(NeedsYou::Kind::tooLong, QStringLiteral("L2"), Site::x, std::nullopt, QStringLiteral("d"), at));
        store.resolveLead(QStringLiteral("L1"));
        QCOMPARE(fileBytes(path), before);
        // Memory goes on without the disk: L2 was added and L1 resolved, which leaves one open
        // item, while the file still holds L1 as open.
        QCOMPARE(store.open().size(), 1);
        QCOMPARE(events.size(), 1);
        // EIO is a failure but not a lack of room, and the report has to keep the two apart.
        QVERIFY(!events.first().error->diskFull());
        QCOMPARE(events.first().error->error, EIO);
        QCOMPARE(strays(dir.path(), QStringLiteral("needs-you.json")), QStringList());

        setFileWriteFault(nullptr);
        // No item belongs to this lead, so nothing changes in memory. The call is made for its
        // write, which takes the two earlier changes along.
        store.resolveLead(QStringLiteral("nobody"));
        QCOMPARE(NeedsYouStore(path, watch).open(), store.open());
        QCOMPARE(events.last().kind, StoreEvent::Kind::saved);
    }

    // Two sets of stores in one process (two rigs, or two profiles) are written again each by its
    // own watch: room seen by the one does not write the other's, nor does it hear of them.
    void aStoreIsWrittenAgainOnlyByItsOwnWatch()
    {
        QTemporaryDir dir;
        const auto other = std::make_shared<StoreWatch>();
        QList<StoreEvent> heardByOther;
        connect(other.get(), &StoreWatch::reported, this, [&](const StoreEvent& event) { heardByOther.append(event); });
        const QString failing = dir.filePath(QStringLiteral("needs-you.json"));
        NeedsYouStore store(failing, watch);
        NeedsYouStore otherStore(dir.filePath(QStringLiteral("other-needs-you.json")), other);
        // The second store on the first watch: its success is what later gets the failing one
        // written again.
        NeedsYouStore sibling(dir.filePath(QStringLiteral("sibling-needs-you.json")), watch);
        const QDateTime at = dateFromReferenceSeconds(60);
        const NeedsYou item(
            NeedsYou::Kind::captcha, QStringLiteral("L1"), Site::reddit, std::nullopt, QStringLiteral("d"), at);

        setFileWriteFault([&](const QString& target) { return target == failing ? EIO : 0; });
        store.add(item);
        // The fault is lifted at once, yet the failed store doesn't notice by itself. From here on
        // only a successful write on the same watch can set it going.
        setFileWriteFault(nullptr);
        QCOMPARE(events.size(), 1);

        otherStore.add(item);
        // The write on the other watch has succeeded, but this file is still without its item.
        // Reading it through a fresh store leaves the waiting one as it is.
        QVERIFY(NeedsYouStore(failing, watch).open().isEmpty());
        QVERIFY(heardByOther.isEmpty());

        sibling.add(item);
        QCOMPARE(NeedsYouStore(failing, watch).open(), store.open());
        QCOMPARE(events.last().kind, StoreEvent::Kind::saved);
        QVERIFY(heardByOther.isEmpty());
        // Nothing is waiting on either watch by now, so both have to report that everything is
        // saved.
        QVERIFY(other->saveAll());
        QVERIFY(watch->saveAll());
    }

    // Each row is a damaged log with the number of records that can still be read and the number
    // known to be lost.
    void damagedFileIsKeptAsideWhenFound_data()
    {
        const QDateTime at = dateFromReferenceSeconds(600);
        const QByteArray good = logBytes({ post(QStringLiteral("a"), Site::reddit, at) });
        // The record without the brackets of its list, so that it can be put between damaged
        // pieces.
        const QByteArray goodRecord = good.mid(1, good.size() - 2);
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("damaged");
        QTest::newRow("not JSON") << QByteArray("{nope") << 0 << 0;
        QTest::newRow("not a list") << QByteArray(R"({"a":1})") << 0 << 0;
        // Reading goes on past the bad record. The same good record stands on both sides of it and
        // is kept twice, so 2 are kept and 1 is damaged.
        QTest::newRow("one bad record") << (QByteArray("[") + goodRecord + R"(,{"id":"b","site":"reddit"},)"
            + goodRecord + "]") << 2 << 1;
        // How many records the cut took is not known.
        QTest::newRow("cut off part way") << (QByteArray("[") + goodRecord + "," + goodRecord.left(40)) << 1 << 0;
        // Broken JSON inside one pair of braces costs that record only, and the one before it is
        // kept.
        QTest::newRow("one record not JSON") << (QByteArray("[") + goodRecord + ",{oops}]") << 1 << 1;
    }
    void damagedFileIsKeptAsideWhenFound()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kept);
        QFETCH(int, damaged);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sent-log.json"));
        writeFile(path, bytes);
        // Opening is enough: the damage is found, the file kept aside and the event sent in the
        // constructor, with no call to add.
        SendLog log(path, watch);
        QCOMPARE(log.records().size(), kept);

        // Kept at once, and said once, before anything is written.
        const QStringList aside = asideFiles(dir.path(), QStringLiteral("sent-log.json"));
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileBytes(dir.filePath(aside.first())), bytes);
        // Writing back the readable records sends no saved event, because no failed write came
        // before it.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().kind, StoreEvent::Kind::keptAside);
        QCOMPARE(events.first().aside, dir.filePath(aside.first()));
        QCOMPARE(events.first().damagedRecords, damaged);
        QCOMPARE(events.first().keptRecords, kept);
        // What could be read is the store now, also for the next launch.
        QCOMPARE(SendLog(path, watch).records(), log.records());
        // When nothing could be read, no new file is written in place of the damaged one. An empty
        // log is then a missing file.
        QCOMPARE(QFile::exists(path), kept > 0);
        // Opening the log again has found no damage, so there is no second copy.
        QCOMPARE(asideFiles(dir.path(), QStringLiteral("sent-log.json")).size(), 1);
    }

    // The file always starts with two good posts on reddit. The last two columns are the posts
    // that must count for today on reddit and on X once the extra bytes are added.
    void capsCountWhatCouldNotBeRead_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("reddit");
        QTest::addColumn<int>("x");
        // 2 good posts + 1 damaged one on reddit = 3. X is not affected, because the site could
        // still be read.
        QTest::newRow("bad record on reddit")
            << QByteArray(R"({"site":"reddit","outcome":"posted"}])") << false << 3 << 0;
        // It can't be told which site this post was on, so it counts on each of them: 3 for reddit
        // and 1 for X.
        QTest::newRow("bad record, site unreadable") << QByteArray(R"({"site":"threads"}])") << false << 3 << 1;
        // The outcome could be read and is no post, so it takes nothing from the cap and X stays
        // at 0.
        QTest::newRow("bad record that was no post")
            << QByteArray(R"({"site":"x","outcome":"failed"}])") << false << 2 << 0;
        // A file that ends part way lost what came after the cut, on any site: every site is at
        // its cap for the day the file was last written.
        QTest::newRow("cut inside a record") << QByteArray("{\"id\":\"c\",\"site\":\"red") << false << 20 << 10;
        QTest::newRow("cut between records") << QByteArray() << false << 20 << 10;
        QTest::newRow("no list at all") << QByteArray() << true << 20 << 10;
    }
    // Lost posts have to count, or the pacer would allow more posts in a day than the limits
    // permit. The test goes from the raw file through SendLog to Pacer.
    void capsCountWhatCouldNotBeRead()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, whole);
        QFETCH(int, reddit);
        QFETCH(int, x);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sent-log.json"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QByteArray good = logBytes(
            { post(QStringLiteral("a"), Site::reddit, now), post(QStringLiteral("b"), Site::reddit, now.addSecs(-1)) });
        // The size is given because the text starts with NUL bytes, which would otherwise end it
        // at once: 3 of them and 7 letters make 10. In the other case the closing bracket is
        // replaced by a comma and the extra bytes, which may or may not close the list again.
        writeFile(path, whole ? QByteArray("\0\0\0garbage", 10) : good.left(good.size() - 1) + "," + extra);
        SendLog log(path, watch);
        const Pacer pacer(Limits::defaults(), nullptr);
        QCOMPARE(pacer.usedToday(Site::reddit, log, now), reddit);
        QCOMPARE(pacer.usedToday(Site::x, log, now), x);
        // With no readable list even a site without a single record is at its cap, and the
        // decision names that cap, 3 for hn.
        if (whole)
            QCOMPARE(pacer.decide(Site::hn, log, now), LimitDecision::dailyLimitReached(Site::hn, 3));
        // Only the day the file was last written is in doubt.
        QCOMPARE(pacer.usedToday(Site::x, log, now.addDays(2)), 0);
        // They are no records: the history shows only what could be read.
        QCOMPARE(log.records().size(), whole ? 0 : 2);
    }

    // The damaged records live on only in the copy kept aside once the log is written again; the
    // launches after still count them, each once, for the same days.
    void capsStillCountItAfterARestart_data() { capsCountWhatCouldNotBeRead_data(); }
    // Uses the table of the test before it: the counts must be the same when they come from the
    // kept copy and no longer from the damaged file.
    void capsStillCountItAfterARestart()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, whole);
        QFETCH(int, reddit);
        QFETCH(int, x);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sent-log.json"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QByteArray good = logBytes(
            { post(QStringLiteral("a"), Site::reddit, now), post(QStringLiteral("b"), Site::reddit, now.addSecs(-1)) });
        const QByteArray damaged = whole ? QByteArray("\0\0\0garbage", 10) : good.left(good.size() - 1) + "," + extra;
        writeFile(path, damaged);
        {
            // This first launch has its own block, so that its log is gone before the later ones
            // read the files. The added post goes to hn and leaves the counts for reddit and X as
            // they were.
            SendLog first(path, watch);
            first.add(post(QStringLiteral("c"), Site::hn, now));
        }
        QVERIFY(fileBytes(path) != damaged);
        const QStringList aside = asideFiles(dir.path(), QStringLiteral("sent-log.json"));
        QCOMPARE(aside.size(), 1);
        const Pacer pacer(Limits::defaults(), nullptr);
        // Two launches show that reading the copy adds nothing to it or to the log: the third
        // would count more than the second if it did.
        for (int launch = 2; launch <= 3; ++launch) {
            const SendLog log(path, watch, now);
            QCOMPARE(pacer.usedToday(Site::reddit, log, now), reddit);
            QCOMPARE(pacer.usedToday(Site::x, log, now), x);
            QCOMPARE(pacer.usedToday(Site::x, log, now.addDays(2)), 0);
            // The post added in the first launch is a real record and is in the history: 2 + 1 =
            // 3, or just 1 when no list could be read.
            QCOMPARE(log.records().size(), whole ? 1 : 3);
        }
        // The copy is the user's: read, never moved or rewritten.
        QCOMPARE(asideFiles(dir.path(), QStringLiteral("sent-log.json")), aside);
        QCOMPARE(fileBytes(dir.filePath(aside.first())), damaged);
    }

    // Two copies of the same damage must not count twice, and old copies must stop counting. Each
    // check opens a new log, as each launch would.
    void keptCopiesCountOnceAndOnlyWhileRecent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sent-log.json"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QByteArray good = logBytes(
            { post(QStringLiteral("a"), Site::reddit, now), post(QStringLiteral("b"), Site::reddit, now.addSecs(-1)) });
        // Fixed notation with three decimals keeps the time exact enough. The default would round
        // it to six significant digits and move it by minutes.
        const QByteArray bad = R"({"at":)" + QByteArray::number(referenceSeconds(now), 'f', 3) + R"(,"site":"reddit"})";
        writeFile(path, good.left(good.size() - 1) + "," + bad + "]");
        const Pacer pacer(Limits::defaults(), nullptr);
        // A launch that kept the file aside but could not write back what it read leaves the
        // same damage in place; the next one keeps a second copy of it, and it is still one post.
        setFileWriteFault([&](const QString& target) { return target == path ? EIO : 0; });
        QCOMPARE(pacer.usedToday(Site::reddit, SendLog(path, watch, now), now), 3);
        setFileWriteFault(nullptr);
        QCOMPARE(pacer.usedToday(Site::reddit, SendLog(path, watch, now), now), 3);
        const QStringList aside = asideFiles(dir.path(), QStringLiteral("sent-log.json"));
        // Two copies now hold the same bad record, and the log itself no longer does. The next
        // check still gives 2 + 1 = 3.
        QCOMPARE(aside.size(), 2);
        QVERIFY(!fileBytes(path).contains(bad));
        QCOMPARE(pacer.usedToday(Site::reddit, SendLog(path, watch, now), now), 3);

        // Copies last written before the day before yesterday hold no post of today and are
        // not read.
        for (const QString& copy : aside)
            setModified(dir.filePath(copy), now.addDays(-3));
        // Only the age of the copies has changed since the last check, and the damaged post is
        // gone from the count.
        QCOMPARE(pacer.usedToday(Site::reddit, SendLog(path, watch, now), now), 2);
        // The counterpart: for a log opened as of two days ago, the same copies are one day old
        // and are read again, which brings the count back to 3.
        QCOMPARE(pacer.usedToday(Site::reddit, SendLog(path, watch, now.addDays(-2)), now), 3);
    }

    // The same course as for the log on a full disk, here with single keys: a large value, a small
    // one and a removal all have to wait in memory.
    void settingsOnAFullDiskKeepTheOldFileAndTellOnce()
    {
        SmallDisk disk;
        if (const QString why = disk.mount("256k"); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString path = disk.path(QStringLiteral("settings.ini"));
        Settings settings(path, watch);
        settings.setValue(QStringLiteral("CVProfile"), QStringLiteral("work"));
        const QByteArray before = fileBytes(path);
        QVERIFY(before.contains("CVProfile=work"));

        disk.fill();
        // 64 Ki characters can't fit on the filled disk, so this save fails for certain. The two
        // changes after it are meant to fail without a further report.
        settings.setValue(QStringLiteral("cv.main-window"), QString(64 * 1024, u'g'));
        settings.setValue(QStringLiteral("CVTestMode"), true);
        settings.remove(QStringLiteral("CVProfile"));
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(settings.boolean(QStringLiteral("CVTestMode")), true); // nothing in memory is thrown away
        QVERIFY(!settings.contains(QStringLiteral("CVProfile")));
        QCOMPARE(strays(disk.folder(), QStringLiteral("settings.ini")), QStringList{ QStringLiteral("filler") });
        QCOMPARE(events.size(), 1); // once, not once per change
        QCOMPARE(events.first().kind, StoreEvent::Kind::notSaved);
        QCOMPARE(events.first().path, path);
        QVERIFY(events.first().error && events.first().error->diskFull());

        disk.free();
        settings.setValue(QStringLiteral("CVTestMode"), false);
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.last().kind, StoreEvent::Kind::saved);
        // Read from disk again, the settings hold the large value and the latest value of
        // CVTestMode, and the removal has been carried out too.
        const Settings reopened(path, watch);
        QCOMPARE(reopened.string(QStringLiteral("cv.main-window")), QString(64 * 1024, u'g'));
        QCOMPARE(reopened.boolean(QStringLiteral("CVTestMode")), false);
        QVERIFY(!reopened.contains(QStringLiteral("CVProfile")));
    }

    // A save must bring only this object's own changes into the file and leave other keys as they
    // are found there.
    void settingsThatFailToSaveKeepTheOldFileAndWhatOthersSaved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        Settings settings(path, watch);
        settings.setValue(QStringLiteral("CVProfile"), QStringLiteral("work"));
        const QByteArray before = fileBytes(path);
        setFileWriteFault([&](const QString& target) { return target == path ? EIO : 0; });
        settings.setValue(QStringLiteral("CVTestMode"), true);
        settings.remove(QStringLiteral("CVProfile"));
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().kind, StoreEvent::Kind::notSaved);
        QCOMPARE(events.first().error->error, EIO);
        QVERIFY(!events.first().error->diskFull());
        QCOMPARE(strays(dir.path(), QStringLiteral("settings.ini")), QStringList());

        // Another copy of the application, an older one saving through Qt, saves meanwhile; and
        // then one saving like this one.
        QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("email-production"), QStringLiteral("me@x.com"));
        setFileWriteFault(nullptr);
        // This save has to join three things: the new key, the change and the removal that failed
        // before, and the address that was written to the file in the meantime.
        settings.setValue(QStringLiteral("CVBrain"), QStringLiteral("claude"));
        QCOMPARE(events.last().kind, StoreEvent::Kind::saved);
        Settings other(path, watch);
        other.setValue(QStringLiteral("CVDriver"), QStringLiteral("cdp"));
        // These settings were opened before the other object wrote CVDriver. Writing out their own
        // view of the file would drop that key, so the file's present content has to be taken into
        // account.
        settings.setValue(QStringLiteral("CVBrain"), QStringLiteral("local"));
        const Settings reopened(path, watch);
        QCOMPARE(reopened.string(QStringLiteral("email-production")), QStringLiteral("me@x.com"));
        QCOMPARE(reopened.string(QStringLiteral("CVDriver")), QStringLiteral("cdp"));
        QCOMPARE(reopened.string(QStringLiteral("CVBrain")), QStringLiteral("local"));
        QCOMPARE(reopened.boolean(QStringLiteral("CVTestMode")), true);
        QVERIFY(!reopened.contains(QStringLiteral("CVProfile")));
        QCOMPARE(strays(dir.path(), QStringLiteral("settings.ini")), QStringList());
    }

    // Other copies read the file through Qt: what is saved is what Qt itself would write.
    void settingsFileIsWhatQtWrites_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("true") << "CVTestMode" << QVariant(true);
        // Too large for 32 bits, so it shows that the number isn't cut down on the way.
        QTest::newRow("whole number") << "CVPort" << QVariant(qint64(-9000000000));
        QTest::newRow("fraction") << "CVPostingTermsAt" << QVariant(1781234567.125);
        QTest::newRow("plain text") << "CVProfile" << QVariant(QStringLiteral("work"));
        QTest::newRow("separators") << "cv.note" << QVariant(QStringLiteral("a;b,c=d"));
        QTest::newRow("spaces at the ends") << "cv.note" << QVariant(QStringLiteral(" padded "));
        // Qt marks special values with a leading @, so a plain text that starts with one has to be
        // escaped, or it would be read as an invalid value.
        QTest::newRow("leading @") << "cv.note" << QVariant(QStringLiteral("@Invalid()"));
        QTest::newRow("quotes and backslashes") << "cv.note" << QVariant(QStringLiteral(R"(say "hi" C:\x)"));
        // The literal is split so that the f isn't taken as a further digit of the escape before
        // it.
        QTest::newRow("control characters") << "cv.note"
                                            << QVariant(QStringLiteral("a\nb\tc\x01"
                                                                       "f\x7f"));
        // The length of 4 is needed because the NUL would otherwise end the text, and the split
        // keeps the 1 from becoming part of the octal escape.
        QTest::newRow("a NUL") << "cv.note"
                               << QVariant(QString::fromUtf16(u"a\0"
                                                              "1b",
                                      4));
        QTest::newRow("beyond ASCII") << "cv.note" << QVariant(QStringLiteral("Zoë 日本 🚀"));
        QTest::newRow("list") << "CVTutorialLessonsDone"
                              << QVariant(QStringList{ QStringLiteral("Review"), QStringLiteral("Send, then wait"),
                                     QStringLiteral("@x") });
        QTest::newRow("list of one") << "CVTutorialLessonsDone" << QVariant(QStringList{ QStringLiteral("Review") });
        QTest::newRow("empty list") << "CVTutorialLessonsDone" << QVariant(QStringList());
        // Five bytes, with the size given because the first is zero.
        QTest::newRow("bytes") << "cv.blob" << QVariant(QByteArray("\x00\xff(x)", 5));
        QTest::newRow("date") << "cv.when" << QVariant(QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC));
        QTest::newRow("odd key in a group") << "cv odd/Zoë=1" << QVariant(QStringLiteral("v"));
        // Qt keeps keys without a group under the heading [General], so a group really called that
        // must be written in another way to be told apart.
        QTest::newRow("group named General") << "General/x" << QVariant(QStringLiteral("v"));
    }
    void settingsFileIsWhatQtWrites()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QTemporaryDir dir;
        const QString ours = dir.filePath(QStringLiteral("ours.ini"));
        const QString qts = dir.filePath(QStringLiteral("qt.ini"));
        // Two more keys surround the one tested, one of them in a group, so the order of keys and
        // the group headings are compared as well.
        const QMap<QString, QVariant> values{ { QStringLiteral("CVAnother"), QStringLiteral("x") },
            { QStringLiteral("zz/last"), 1 }, { key, value } };
        {
            // The block ends before the comparison because QSettings may hold back its changes
            // until it is destroyed.
            Settings settings(ours, watch);
            QSettings qt(qts, QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                settings.setValue(it.key(), it.value());
                qt.setValue(it.key(), it.value());
            }
        }
        QCOMPARE(fileBytes(ours), fileBytes(qts));
        const Settings reopened(ours, watch);
        QVERIFY(!reopened.damage());
        QVERIFY(reopened.contains(key));
    }

    // Each row is a list with one readable captcha item, apart from the last row, and the holds
    // expected to be lost. Only an interrupted item that isn't resolved, or one of unknown kind,
    // can have been a hold.
    void lostHoldsOfTheNeedsYouList_data()
    {
        const QByteArray item = R"({"at":60,"detail":"d","id":"A","kind":"captcha","leadID":"L1","resolved":false})";
        QTest::addColumn<QByteArray>("bytes");
        // The leads of the holds it may have lost, "?" when they cannot be told.
        QTest::addColumn<QStringList>("lost");
        QTest::addColumn<int>("open");
        const QStringList unknown{ QStringLiteral("?") };
        QTest::newRow("readable") << "[" + item + "]" << QStringList() << 1;
        QTest::newRow("bad open check") << "[" + item
                + R"(,{"kind":"interrupted","leadID":"L2","site":"hn","url":"https://x.test/2"}])"
                                        << QStringList{ QStringLiteral("L2 hn https://x.test/2") } << 1;
        QTest::newRow("bad item of unknown kind") << "[" + item + R"(,{"kind":"later","id":"B"}])" << unknown << 1;
        // The lead is enough to name the hold. The site is a number and can't be read, so it is
        // left out.
        QTest::newRow("bad item of unknown kind with a lead")
            << "[" + item + R"(,{"kind":"later","leadID":"L3","site":7}])" << QStringList{ QStringLiteral("L3") } << 1;
        // The kind could be read and is no hold, so nothing is lost even though the item is
        // damaged.
        QTest::newRow("bad item of another kind")
            << "[" + item + R"(,{"kind":"captcha","id":"B"}])" << QStringList() << 1;
        QTest::newRow("bad resolved check")
            << "[" + item + R"(,{"kind":"interrupted","resolved":true}])" << QStringList() << 1;
        // One hold can be named and the other can't. A partial list would look complete, so the
        // whole answer becomes unknown.
        QTest::newRow("bad check of no lead")
            << "[" + item + R"(,{"kind":"interrupted","leadID":"L2"},{"kind":"interrupted","detail":"d"}])" << unknown
            << 1;
        QTest::newRow("not JSON") << QByteArray("[{\"kind\":\"interr") << unknown << 0;
    }
    void lostHoldsOfTheNeedsYouList()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lost);
        QFETCH(int, open);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("needs-you.json"));
        writeFile(path, bytes);
        const NeedsYouStore store(path, watch);
        const std::optional<QList<NeedsYouStore::LostHold>> holds = store.lostHolds();
        // Keeps the two empty-looking answers apart: no value means the lost holds can't be told
        // and stays "?", while an empty list means there are none.
        QStringList found{ QStringLiteral("?") };
        if (holds) {
            found.clear();
            // Puts lead, site and link into one text for comparison. Missing parts leave blanks at
            // the end, which are trimmed, so a hold with only a lead becomes "L3".
            for (const NeedsYouStore::LostHold& hold : *holds)
                found.append(
                    QStringList{ hold.leadID, hold.site ? id(*hold.site) : QString(), hold.url.value_or(QString()) }
                        .join(u' ')
                        .trimmed());
        }
        QCOMPARE(found, lost);
        QCOMPARE(store.open().size(), open);
    }

    // A line of unreadable bytes stands between good ones. The settings have to go on with what
    // can be read, after the file has been copied unchanged.
    void damagedSettingsFileIsKeptAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        const QByteArray bytes("[General]\nCVProfile=work\nemail-production=me@example.com\n\x01\x02\xff garbage\n"
                               "cv.install-id=abc\n");
        writeFile(path, bytes);
        {
            Settings settings(path, watch);
            // The event is also kept in the settings object, so it can be asked for after the
            // constructor has sent it.
            QVERIFY(settings.damage());
            QCOMPARE(settings.damage()->kind, StoreEvent::Kind::keptAside);
            const QStringList aside = asideFiles(dir.path(), QStringLiteral("settings.ini"));
            QCOMPARE(aside.size(), 1);
            QCOMPARE(settings.damage()->aside, dir.filePath(aside.first()));
            QCOMPARE(events.size(), 1);
            settings.setValue(QStringLiteral("CVTestMode"), true);
            // The copy is the file as it was, whatever the next save writes.
            QCOMPARE(fileBytes(dir.filePath(aside.first())), bytes);
        }
        // Emptied so that the last check sees only what opening the repaired file reports, which
        // must be nothing.
        events.clear();
        const Settings reopened(path, watch);
        QVERIFY(!reopened.damage());
        QCOMPARE(reopened.string(QStringLiteral("CVProfile")), QStringLiteral("work"));
        QCOMPARE(reopened.boolean(QStringLiteral("CVTestMode")), true);
        QVERIFY(events.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStores)
#include "tst_stores.moc"
