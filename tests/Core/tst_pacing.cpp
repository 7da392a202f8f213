/*
 * Checks the pacing rules that decide when the next post may go out: daily caps, spacing between
 * posts, gaps learned when a site slows posting down, holds per community, and the sleep that
 * waits are built on. The main path turns a row of Post values into a SendLog through fill(), adds
 * Limits and a SiteTimers gap, and compares what Pacer::decide answers for a given moment with the
 * row's expected LimitDecision. The stores share one StoreWatch, and tests get their files from
 * freshPath(). Days are counted from local midnight, so initTestCase() has to set the zone before
 * the other tests run.
 */
#include "ChildProcess.h"
#include "Core/Pacer.h"
#include "Core/Sleeper.h"
#include "Core/StoreWatch.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <limits>
#include <vector>

using namespace corvane;

namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike here;
// the restart test asks QFile::exists for that difference.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A time on the New York wall clock, which the tests run in.
QDateTime ny(int y, int mo, int d, int h, int mi, double s = 0)
{
    // The result is handed out in UTC, so addSecs() on it moves by real elapsed time even across a
    // clock change.
    const QTimeZone zone("America/New_York");
    return QDateTime(QDate(y, mo, d), QTime(h, mi), zone).addMSecs(qRound64(s * 1000)).toUTC();
}

// Fractions survive down to a millisecond: 1700000000.5 becomes 1700000000500 ms.
QDateTime unixTime(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000), Qt::UTC);
}

// Used as an aggregate: a row names the site and time and leaves the rest to the defaults, which
// describe an ordinary posted record. Rows that spell out more rely on the field order.
struct Post {
    Site site;
    QDateTime at;
    SendRecord::Outcome outcome = SendRecord::Outcome::posted;
    QString url = QStringLiteral("https://example.com/t");
    bool found = false; // added as a reply found live after an interrupted run
};
using Posts = QList<Post>;

// Writes the posts in list order, all under the lead "L". A found post goes through addFound(),
// which takes no outcome, so p.outcome is ignored for it.
void fill(SendLog& log, const Posts& posts)
{
    for (const Post& p : posts) {
        if (p.found) {
            log.addFound(QStringLiteral("L"), p.site, p.url, QStringLiteral("t"), QStringLiteral("x"), p.at,
                QStringLiteral("Found on the thread after Corvane was interrupted"));
            continue;
        }
        SendRecord r;
        r.leadID = QStringLiteral("L");
        r.site = p.site;
        r.threadURL = p.url;
        r.at = p.at;
        r.outcome = p.outcome;
        log.add(r);
    }
}

// Replaces the reddit entry only; the other sites keep their default limits. Numbers go in
// unclamped, so a row can pass 50 or -3 and see what Pacer makes of it.
Limits limits(qint64 perDay, double spacing, std::optional<double> jitter, double globalSpacing)
{
    Limits l = Limits::defaults();
    l.sites.insert(Site::reddit, { perDay, spacing, jitter });
    l.globalSpacing = globalSpacing;
    return l;
}

// Runs through test::runChild with the file path as its argument, so what the parent reads back
// has to come from the file. Reddit learns 100 + 60 + 45 = 205; x learns 10 + 5 + 45 = 60, and one
// good post takes off 15, leaving 45.
int childMain(const QStringList& args)
{
    SiteTimers timers(args.value(0), std::make_shared<StoreWatch>());
    timers.slowedDown(Site::reddit, 100, 60);
    timers.slowedDown(Site::x, 10, 5);
    timers.postedFine(Site::x);
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(Post)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestPacing : public QObject {
    Q_OBJECT
    const std::shared_ptr<StoreWatch> watch = std::make_shared<StoreWatch>();
    QTemporaryDir dir;
    int n = 0;
    // The counter gives each call a folder of its own (s1, s2 and so on), so tests do not read one
    // another's files. Only a path is built here; the folder is not created.
    QString freshPath(const char* name)
    {
        return dir.filePath(QStringLiteral("s%1/%2").arg(++n).arg(QLatin1String(name)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A fixed zone with clock changes, read before anything asks for the local zone.
        qputenv("TZ", "America/New_York");
        // Changing the environment variable is not enough for the C library, which rereads TZ when
        // tzset() is called. If Qt still sees another zone, the comparison below fails and the
        // tests do not run.
        tzset();
        QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("America/New_York"));
    }

    void siteTimersSurviveRestartWithExactBytes()
    {
        const QString path = freshPath("site-timers.json");
        // Asking for a gap that was never learned gives 0 and must not create the file.
        QCOMPARE(SiteTimers(path, watch).gap(Site::reddit), 0.0);
        QVERIFY(!QFile::exists(path));

        QCOMPARE(test::runChild({ path }), 0);

        // The map is stored as one flat list of site, gap, site, gap, not as an object, and whole
        // seconds carry no decimal point.
        QCOMPARE(fileBytes(path), QByteArray("[\"reddit\",205,\"x\",45]"));
        const SiteTimers timers(path, watch);
        QCOMPARE(timers.gap(Site::reddit), 205.0);
        QCOMPARE(timers.gap(Site::x), 45.0);
        QCOMPARE(timers.all().size(), 2);
    }

    void learnedGaps()
    {
        const QString path = freshPath("site-timers.json");
        SiteTimers timers(path, watch);
        timers.slowedDown(Site::reddit, 100, 60);
        QCOMPARE(timers.gap(Site::reddit), 205.0);
        timers.slowedDown(Site::reddit, 10, 10); // smaller: the larger stays
        QCOMPARE(timers.gap(Site::reddit), 205.0);
        // 5000 + 0 + 45 would be 5045, so the result shows the ceiling of one hour.
        timers.slowedDown(Site::hn, 5000, 0);
        QCOMPARE(timers.gap(Site::hn), 3600.0);
        // A first number that is negative or NaN counts as 0, leaving 0 + 10 + 45 = 55. NaN needs
        // its own case because comparisons with it are false, so a plain clamp can let it through.
        timers.slowedDown(Site::x, -50, 10);
        QCOMPARE(timers.gap(Site::x), 55.0);
        timers.slowedDown(Site::youtube, std::numeric_limits<double>::quiet_NaN(), 10);
        QCOMPARE(timers.gap(Site::youtube), 55.0);

        // Going down 15 s per good post; gone at 15 s or below.
        FileBox<QMap<Site, double>>(path, {}, watch).update([](QMap<Site, double>& m) {
            m = { { Site::reddit, 100 }, { Site::x, 20 }, { Site::hn, 15 }, { Site::youtube, 3 } };
        });
        // A second SiteTimers is opened because the box above wrote the file without going through
        // timers. 100 drops to 85 and 20 to 5, while 15 and 3 lose their entries.
        SiteTimers reopened(path, watch);
        for (Site s : { Site::reddit, Site::x, Site::hn, Site::youtube })
            reopened.postedFine(s);
        QCOMPARE(reopened.all(), (QMap<Site, double>{ { Site::reddit, 85 }, { Site::x, 5 } }));

        QFile::remove(path);
        reopened.postedFine(Site::linkedin); // nothing changes, yet the file is written
        QCOMPARE(fileBytes(path), QByteArray("[\"reddit\",85,\"x\",5]"));
    }

    void limitsClampAndFallBack_data()
    {
        QTest::addColumn<Limits>("limits");
        QTest::addColumn<Site>("site");
        QTest::addColumn<SiteLimit>("expected");
        // SiteLimit holds posts per day, spacing and jitter, in that order. With no reddit entry
        // the default one is used whole, jitter included.
        QTest::newRow("empty map gives default with jitter")
            << Limits{ {}, 90 } << Site::reddit << SiteLimit{ 20, 180, 180 };
        // The clamp touches the daily count only. Spacing 10 and the missing jitter pass through,
        // so an entry without jitter does not pick up the default 180.
        QTest::newRow("reddit 50 clamped to 30") << Limits{ { { Site::reddit, { 50, 10, std::nullopt } } }, 0 }
                                                 << Site::reddit << SiteLimit{ 30, 10, std::nullopt };
        QTest::newRow("hn 12 clamped to 5")
            << Limits{ { { Site::hn, { 12, 60, 5.0 } } }, 0 } << Site::hn << SiteLimit{ 5, 60, 5.0 };
        QTest::newRow("negative is 0") << Limits{ { { Site::x, { -3, 60, std::nullopt } } }, 0 } << Site::x
                                       << SiteLimit{ 0, 60, std::nullopt };
        QTest::newRow("test table") << Limits::test() << Site::reddit << SiteLimit{ 5, 4, std::nullopt };
    }

    void limitsClampAndFallBack()
    {
        QFETCH(Limits, limits);
        QFETCH(Site, site);
        QFETCH(SiteLimit, expected);
        QCOMPARE(limits.limit(site), expected);
    }

    void limitsJson()
    {
        // Object keys come out sorted, the sites map becomes a flat list of name and limit in
        // turn, and a missing jitter is left out rather than written as null.
        const QByteArray bytes = JSONEncoder::sorted(encodeJson(Limits::defaults()));
        QCOMPARE(bytes,
            QByteArray("{\"globalSpacing\":90,\"sites\":[\"reddit\",{\"jitter\":180,\"perDay\":20,"
                       "\"spacing\":180},\"x\",{\"perDay\":10,\"spacing\":120},\"linkedin\",{\"perDay\":5,"
                       "\"spacing\":300},\"instagram\",{\"perDay\":5,\"spacing\":300},\"hn\",{\"perDay\":3,"
                       "\"spacing\":600},\"youtube\",{\"perDay\":5,\"spacing\":240}]}"));
        QCOMPARE(decodeJson<Limits>(parseJsonBytes(bytes)), Limits::defaults());
        // The entry for x has no perDay, and decoding must throw instead of filling the hole with
        // a default.
        QVERIFY_THROWS_EXCEPTION(DecodingError,
            decodeJson<Limits>(parseJsonBytes("{\"globalSpacing\":1,\"sites\":[\"x\",{\"spacing\":1}]}")));
    }

    void decide_data()
    {
        QTest::addColumn<Limits>("limits");
        QTest::addColumn<double>("learnedGap"); // on reddit; 0: none
        QTest::addColumn<Posts>("posts");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<LimitDecision>("expected");
        using O = SendRecord::Outcome;
        using D = LimitDecision;
        const QDateTime noon = ny(2024, 6, 12, 12, 0);
        const Limits plain = limits(20, 180, std::nullopt, 90);

        QTest::newRow("empty log") << plain << 0.0 << Posts{} << noon << D::go();
        // The last post is four hours old, so no spacing applies, yet the cap of 2 is used up: the
        // post at exactly 00:00 counts for today.
        QTest::newRow("cap reached hours later")
            << limits(2, 180, std::nullopt, 90) << 0.0
            << Posts{ { Site::reddit, ny(2024, 6, 12, 0, 0) }, { Site::reddit, ny(2024, 6, 12, 8, 0) } } << noon
            << D::dailyLimitReached(Site::reddit, 2);
        // Only the 08:00 post counts, one of two. The 09:00 records are three hours old, beyond
        // both spacings, so they cannot cause a wait either.
        QTest::newRow("yesterday 23:59 and other outcomes do not count")
            << limits(2, 180, std::nullopt, 90) << 0.0
            << Posts{ { Site::reddit, ny(2024, 6, 11, 23, 59) }, { Site::reddit, ny(2024, 6, 12, 8, 0) },
                   { Site::reddit, ny(2024, 6, 12, 9, 0), O::failed },
                   { Site::reddit, ny(2024, 6, 12, 9, 0), O::needsYou },
                   { Site::reddit, ny(2024, 6, 12, 9, 0), O::skipped }, { Site::x, ny(2024, 6, 12, 9, 0) } }
            << noon << D::go();
        QTest::newRow("found reply counts like a post")
            << limits(1, 180, std::nullopt, 90) << 0.0
            << Posts{ { Site::reddit, ny(2024, 6, 12, 1, 0), O::posted, QStringLiteral("https://r"), true } } << noon
            << D::dailyLimitReached(Site::reddit, 1);
        // Thirty posts are under the 50 asked for, so being stopped here comes from the hard
        // maximum, and the decision reports that number as the cap.
        QTest::newRow("cap above hard maximum is held at 30")
            << limits(50, 0, std::nullopt, 0) << 0.0 << Posts(30, Post{ Site::reddit, ny(2024, 6, 12, 1, 0) }) << noon
            << D::dailyLimitReached(Site::reddit, 30);
        // The cap becomes 0 and is reached before anything is posted.
        QTest::newRow("negative cap") << limits(-3, 0, std::nullopt, 0) << 0.0 << Posts{} << noon
                                      << D::dailyLimitReached(Site::reddit, 0);
        // 180 s of spacing less the 100 s gone leaves 80; the global 90 s has already passed.
        QTest::newRow("site spacing") << plain << 0.0 << Posts{ { Site::reddit, noon.addSecs(-100) } } << noon
                                      << D::wait(80);
        // The learned gap and the spacing are not added up; the larger one rules. Here 600 - 100 =
        // 500, while in the next row 100 loses to 180 and the wait stays 80.
        QTest::newRow("learned gap above spacing")
            << plain << 600.0 << Posts{ { Site::reddit, noon.addSecs(-100) } } << noon << D::wait(500);
        QTest::newRow("learned gap below spacing")
            << plain << 100.0 << Posts{ { Site::reddit, noon.addSecs(-100) } } << noon << D::wait(80);
        QTest::newRow("global spacing from another site")
            << plain << 0.0 << Posts{ { Site::x, noon.addSecs(-30) } } << noon << D::wait(60);
        // The site asks for 60 - 30 = 30 s more and the global spacing for 300 - 30 = 270; the
        // longer wait wins.
        QTest::newRow("global wait longer than site wait")
            << limits(20, 60, std::nullopt, 300) << 0.0 << Posts{ { Site::reddit, noon.addSecs(-30) } } << noon
            << D::wait(270);
        // 180 - 179.5 leaves 0.5 s, which is treated as no wait; the next row leaves 0.6 s and has
        // to wait.
        QTest::newRow("exactly half a second is go")
            << plain << 0.0 << Posts{ { Site::reddit, noon.addMSecs(-179500) } } << noon << D::go();
        QTest::newRow("0.6 s waits") << plain << 0.0 << Posts{ { Site::reddit, noon.addMSecs(-179400) } } << noon
                                     << D::wait(0.6);
        // The extra for this timestamp is 22.05 s (see extra_data), so the wait is 180 + 22.05 -
        // 100 = 102.05. It hangs on the last post's time and not on now, so asking again later
        // does not draw a new one.
        QTest::newRow("jitter from the last post's time")
            << limits(20, 180, 180.0, 90) << 0.0 << Posts{ { Site::reddit, unixTime(1700000000) } }
            << unixTime(1700000100) << D::wait(102.05);
        // New York springs forward at 2:00 on 10 March 2024: that day is 23 hours long.
        QTest::newRow("spring forward: 23:59 the day before is not today")
            << limits(1, 0, std::nullopt, 0) << 0.0 << Posts{ { Site::reddit, ny(2024, 3, 9, 23, 59) } }
            << ny(2024, 3, 10, 12, 0) << D::go();
        // Noon is only 11 hours after midnight on this day. Counting back 12 hours would reach
        // 23:00 the day before and take in the post of the row above.
        QTest::newRow("spring forward: local midnight is today")
            << limits(1, 0, std::nullopt, 0) << 0.0 << Posts{ { Site::reddit, ny(2024, 3, 10, 0, 0) } }
            << ny(2024, 3, 10, 12, 0) << D::dailyLimitReached(Site::reddit, 1);
        // It falls back on 3 November 2024: that day is 25 hours long.
        QTest::newRow("fall back: 00:30 counts late in the day")
            << limits(1, 0, std::nullopt, 0) << 0.0 << Posts{ { Site::reddit, ny(2024, 11, 3, 0, 30) } }
            << ny(2024, 11, 3, 23, 30) << D::dailyLimitReached(Site::reddit, 1);
        // A fixed 24 hours from the midnight of 3 November would end at 23:00 and put the 23:59
        // post in the next day.
        QTest::newRow("fall back: next day starts at its own midnight")
            << limits(1, 0, std::nullopt, 0) << 0.0 << Posts{ { Site::reddit, ny(2024, 11, 3, 23, 59) } }
            << ny(2024, 11, 4, 0, 30) << D::go();
    }

    void decide()
    {
        QFETCH(Limits, limits);
        QFETCH(double, learnedGap);
        QFETCH(Posts, posts);
        QFETCH(QDateTime, now);
        QFETCH(LimitDecision, expected);
        SendLog log(freshPath("sent-log.json"), watch);
        fill(log, posts);
        SiteTimers timers(freshPath("site-timers.json"), watch);
        // With 0 as the second number the gap learned is the first plus 45, so a column value of
        // 600 goes in as 555. The check below catches a change in that margin before it can blur
        // the decision.
        if (learnedGap > 0)
            timers.slowedDown(Site::reddit, learnedGap - 45, 0);
        QCOMPARE(timers.gap(Site::reddit), learnedGap);

        const LimitDecision decision = Pacer(limits, &timers).decide(Site::reddit, log, now);
        // Fields are compared one by one so that a failure names the one that differs.
        QCOMPARE(decision.kind, expected.kind);
        QCOMPARE(decision.seconds, expected.seconds);
        QCOMPARE(decision.site, expected.site);
        QCOMPARE(decision.cap, expected.cap);
    }

    void usedTodayCountsSinceLocalMidnight()
    {
        SendLog log(freshPath("sent-log.json"), watch);
        // 23:59 falls on the day before and x is another site, which leaves three. 01:30 comes
        // twice on this day, and the added 3600 s are a real hour because ny() gives UTC.
        fill(log,
            { { Site::reddit, ny(2024, 11, 2, 23, 59) }, { Site::reddit, ny(2024, 11, 3, 0, 0) },
                { Site::reddit, ny(2024, 11, 3, 1, 30) }, { Site::reddit, ny(2024, 11, 3, 1, 30).addSecs(3600) },
                { Site::x, ny(2024, 11, 3, 2, 0) } });
        const Pacer pacer(Limits::defaults());
        QCOMPARE(pacer.usedToday(Site::reddit, log, ny(2024, 11, 3, 23, 59)), 3);
        QCOMPARE(pacer.usedToday(Site::reddit, log, ny(2024, 11, 4, 0, 0)), 0);
    }

    // A reply that may have gone up counts on its site, on the day it was asked about, until the
    // user answers; one the log holds already is counted once.
    void openQuestionsCountAsPosts()
    {
        SendLog log(freshPath("sent-log.json"), watch);
        NeedsYouStore items(freshPath("needs-you.json"), watch);
        const QDateTime now = ny(2024, 11, 3, 15, 0);
        // Returns the item's id so that a call can be wrapped in resolve().
        const auto ask
            = [&](NeedsYou::Kind kind, std::optional<QString> lead, std::optional<Site> site, const QDateTime& at) {
                  const NeedsYou item(kind, std::move(lead), site, std::nullopt, QStringLiteral("d"), at);
                  items.add(item);
                  return item.id;
              };
        // Of these items only "up" adds to reddit's count for today. The others drop out by being
        // answered, of another kind, on another site, from the day before, without a site, or
        // already in the log.
        ask(NeedsYou::Kind::interrupted, QStringLiteral("up"), Site::reddit, ny(2024, 11, 3, 9, 0));
        items.resolve(ask(NeedsYou::Kind::interrupted, QStringLiteral("answered"), Site::reddit, now));
        ask(NeedsYou::Kind::captcha, QStringLiteral("captcha"), Site::reddit, now);
        ask(NeedsYou::Kind::interrupted, QStringLiteral("on x"), Site::x, now);
        ask(NeedsYou::Kind::interrupted, QStringLiteral("yesterday"), Site::reddit, ny(2024, 11, 2, 23, 0));
        ask(NeedsYou::Kind::interrupted, std::nullopt, std::nullopt, now);
        ask(NeedsYou::Kind::interrupted, QStringLiteral("logged"), Site::reddit, now);
        log.addFound(QStringLiteral("logged"), Site::reddit, QStringLiteral("https://example.com/t"),
            QStringLiteral("t"), QStringLiteral("r"), now, QStringLiteral("m"));

        // With unanswered not yet set, only the found reply in the log counts. Pointing it at the
        // store adds "up", which makes 2 and reaches the cap. The pacer is given the store's
        // address, so items has to outlive its use.
        Pacer pacer(limits(2, 0, std::nullopt, 0));
        QCOMPARE(pacer.usedToday(Site::reddit, log, now), 1);
        pacer.unanswered = &items;
        QCOMPARE(pacer.usedToday(Site::reddit, log, now), 2);
        QCOMPARE(pacer.usedToday(Site::x, log, now), 1);
        QCOMPARE(pacer.decide(Site::reddit, log, now), LimitDecision::dailyLimitReached(Site::reddit, 2));
        QCOMPARE(pacer.usedToday(Site::reddit, log, ny(2024, 11, 4, 0, 0)), 0);
    }

    void extra_data()
    {
        QTest::addColumn<std::optional<double>>("jitter");
        QTest::addColumn<QDateTime>("after");
        QTest::addColumn<double>("expected");
        // The hash in a row's name is the share of the jitter in ten-thousandths: 180 * 1225 /
        // 10000 = 22.05, and 9789 gives 176.202.
        QTest::newRow("hash 1225") << std::optional(180.0) << unixTime(1700000000) << 22.05;
        QTest::newRow("epoch, hash 9789") << std::optional(180.0) << unixTime(0) << 176.202;
        // The fraction of a second takes part in the hash, so half a second is enough to change
        // the extra.
        QTest::newRow("half a second later, hash 8035") << std::optional(180.0) << unixTime(1700000000.5) << 144.63;
        QTest::newRow("before 1970 uses the magnitude") << std::optional(180.0) << unixTime(-1700000000) << 22.05;
        // This row and those after it have no usable jitter and must give 0, never a negative or
        // NaN wait.
        QTest::newRow("absent") << std::optional<double>() << unixTime(1700000000) << 0.0;
        QTest::newRow("zero") << std::optional(0.0) << unixTime(1700000000) << 0.0;
        QTest::newRow("negative") << std::optional(-5.0) << unixTime(1700000000) << 0.0;
        QTest::newRow("not a number") << std::optional(std::numeric_limits<double>::quiet_NaN()) << unixTime(1) << 0.0;
    }

    void extra()
    {
        QFETCH(std::optional<double>, jitter);
        QFETCH(QDateTime, after);
        QFETCH(double, expected);
        QCOMPARE(Pacer::extra(jitter, after), expected);
    }

    void community_data()
    {
        QTest::addColumn<std::optional<Site>>("site");
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<std::optional<QString>>("expected");
        // The community as the link writes it, for the user.
        QTest::addColumn<std::optional<QString>>("name");
        const auto text = [](const char* s) { return std::optional(QString::fromUtf8(s)); };
        const std::optional<QString> none;
        // of() lowers the case so that spellings of one community compare equal, while name()
        // keeps the case of the link.
        QTest::newRow("reddit thread") << std::optional(Site::reddit)
                                       << text("https://www.reddit.com/r/SaaS/comments/1/x/") << text("r/saas")
                                       << text("r/SaaS");
        // The R/ segment is matched whatever its case, and both forms write it as r/.
        QTest::newRow("upper-case segment")
            << std::optional(Site::reddit) << text("https://old.reddit.com/R/Tiny_CRM/comments/1/")
            << text("r/tiny_crm") << text("r/Tiny_CRM");
        QTest::newRow("no /r/ segment") << std::optional(Site::reddit) << text("https://www.reddit.com/user/bob/")
                                        << none << none;
        // The site passed in decides, not the shape of the link: an /r/ path on x is no community.
        QTest::newRow("other site") << std::optional(Site::x) << text("https://x.com/r/saas") << none << none;
        QTest::newRow("no link") << std::optional(Site::reddit) << none << none << none;
        QTest::newRow("no site") << std::optional<Site>() << text("https://www.reddit.com/r/saas/") << none << none;
    }

    void community()
    {
        QFETCH(std::optional<Site>, site);
        QFETCH(std::optional<QString>, url);
        QFETCH(std::optional<QString>, expected);
        QFETCH(std::optional<QString>, name);
        QCOMPARE(Community::of(site, url), expected);
        QCOMPARE(Community::name(site, url), name);
    }

    void communityHold()
    {
        const QDateTime now = ny(2024, 3, 10, 12, 0);
        const QString saas = QStringLiteral("https://www.reddit.com/r/SaaS/comments/9/new/");
        using O = SendRecord::Outcome;
        SendLog log(freshPath("sent-log.json"), watch);
        // None of these holds r/saas: its post is four hours old and the hold lasts three, failed
        // and skipped tries do not count, and the recent post is in another community.
        fill(log,
            { { Site::reddit, now.addSecs(-4 * 3600), O::posted, QStringLiteral("https://reddit.com/r/saas/1") },
                { Site::reddit, now.addSecs(-60), O::failed, QStringLiteral("https://reddit.com/r/saas/2") },
                { Site::reddit, now.addSecs(-60), O::skipped, QStringLiteral("https://reddit.com/r/saas/3") },
                { Site::reddit, now.addSecs(-120), O::posted, QStringLiteral("https://reddit.com/r/startups/1") } });
        const Pacer pacer(Limits::defaults());
        QCOMPARE(pacer.communityHold(Site::reddit, saas, log, now), std::nullopt);

        // Posted an hour ago under another spelling of the same community.
        fill(log,
            { { Site::reddit, now.addSecs(-3600), O::posted, QStringLiteral("https://old.reddit.com/r/saas/x") } });
        // Three hours are 10800 s, less the 3600 gone leaves 7200. Two hours later the hold is
        // exactly used up and gives no value rather than 0.
        QCOMPARE(pacer.communityHold(Site::reddit, saas, log, now), std::optional(7200.0));
        QCOMPARE(pacer.communityHold(Site::reddit, saas, log, now.addSecs(2 * 3600)), std::nullopt);
        QCOMPARE(pacer.communityHold(Site::x, saas, log, now), std::nullopt);
        QCOMPARE(Community::heldPrefix, QStringLiteral("Waiting its turn: "));
    }

    // Every wait of the application, the gaps between posts and the pause after an update among
    // them, rests on this one: it never ends before its time, whenever in a second it starts.
    void aSleepNeverEndsEarly()
    {
        TimerSleeper sleeper;
        constexpr std::chrono::milliseconds duration(600);
        QList<qint64> took;
        std::vector<QCoro::Task<void>> sleeps;
        for (int i = 0; i < 8; ++i) {
            // The lambda must capture nothing: its closure is gone after this statement while the
            // coroutine is still suspended. Parameters live in the coroutine's own frame, and the
            // two references point to locals declared before the loop.
            sleeps.push_back(
                [](TimerSleeper& timer, std::chrono::milliseconds wait, QList<qint64>& lasted) -> QCoro::Task<void> {
                    QElapsedTimer since;
                    since.start();
                    co_await timer.sleep(wait);
                    lasted.append(since.elapsed());
                }(sleeper, duration, took));
            // Runs the event loop, which the timers need, and moves the next start by about 71 ms.
            // The eight starts spread over some 500 ms, so they fall at different points within a
            // second.
            QTest::qWait(71);
        }
        QTRY_COMPARE(took.size(), 8);
        // Only the lower bound is checked, since a busy machine may wake a sleeper late.
        for (const qint64 ms : std::as_const(took))
            QVERIFY2(ms >= duration.count(), qPrintable(QString::number(ms)));
    }
};

CORVANE_TEST_MAIN_WITH_CHILD(TestPacing, childMain)
#include "tst_pacing.moc"
