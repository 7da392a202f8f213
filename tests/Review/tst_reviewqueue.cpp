/*
 * Checks how leads are sorted into piles, filtered, ranked, counted by source and labelled, and
 * how the selection moves through a list of ids. initTestCase first fixes the time zone, then
 * loads the fixture and approves some of its leads; the list, count and approved-queue tests read
 * that shared state and leave it as it is. The current time and zone are passed in as arguments,
 * so results do not depend on when or where the tests run. The remaining tests mostly build small
 * leads of their own.
 */
#include "Core/StoreWatch.h"
#include "Review/ReviewQueue.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

using namespace corvane;
using namespace corvane::ReviewQueue;

namespace {

// Keeps the order of the file, on which approvedQueue relies when it takes a lead by position. A
// missing fixture ends the run at once, since the later tests would have nothing to work on.
QList<Lead> fixtureLeads()
{
    QFile f(QFINDTESTDATA("fixtures/review-leads.json"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return JsonReader(parseJsonBytes(f.readAll())).get<QList<Lead>>(u"leads");
}

// Keeps the order of the leads, so comparing ids checks the ranking as well as the selection.
QStringList ids(const QList<Lead>& leads)
{
    QStringList result;
    for (const Lead& l : leads)
        result << l.id;
    return result;
}

// Splits at spaces and drops empty pieces, so an expected list can be written as one string.
QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

// The draft is not blank, because a lead with a blank draft is never up for review. Fit and
// creation time stay unset, which rankOrder uses as its starting point.
Lead withDraft(const QString& id, std::optional<QString> status)
{
    Lead l;
    l.id = id;
    l.status = std::move(status);
    l.reply_draft = QStringLiteral("draft");
    return l;
}

} // namespace

using OptText = std::optional<QString>;
using Counts = QList<SourceCount>;

class TestReviewQueue : public QObject {
    Q_OBJECT
    const std::shared_ptr<StoreWatch> watch = std::make_shared<StoreWatch>();
    QTemporaryDir dir;
    std::unique_ptr<ApprovalStore> approvals;
    QList<Lead> leads;
    // "sent1" is in this set but missing from the expected skipped pile: a local skip does not
    // bring back a lead that was already sent.
    const QSet<QString> localSkips{ QStringLiteral("s1"), QStringLiteral("sent1"), QStringLiteral("l1") };
    // Left empty until initTestCase has set TZ. An initializer here would run earlier and pick up
    // the machine's own zone.
    QTimeZone zone;
    QDateTime now;

private Q_SLOTS:
    void initTestCase()
    {
        // The fixture's "now" is noon the day after New York sprang forward, so "yesterday" is a
        // 23-hour day and 24 hours back from midnight is not the start of it.
        qputenv("TZ", "America/New_York");
        // Makes the C library read TZ again after the change. The check below confirms that Qt
        // sees the new zone too.
        tzset();
        zone = QTimeZone::systemTimeZone();
        QCOMPARE(zone.id(), QByteArray("America/New_York"));
        // Midnight today is 04:00 UTC, and 24 hours before it is 23:00 on March 9 local time.
        // Yesterday really starts at 05:00 UTC on March 10, only 23 hours back, so the start of a
        // day has to come from the calendar.
        now = QDateTime(QDate(2024, 3, 11), QTime(12, 0), zone);

        leads = fixtureLeads();
        // Guards the expectations below, which are written for exactly this set of leads.
        QCOMPARE(leads.size(), 24);
        approvals = std::make_unique<ApprovalStore>(dir.filePath(QStringLiteral("approvals.json")), watch);
        for (const Lead& l : leads) {
            // Both conditions are needed: "a9" begins with the same letter but is expected in the
            // review list, so it must not be approved here.
            if (l.id.startsWith(u'a') && l.status == QStringLiteral("approved"))
                approvals->approve(l, QStringLiteral("app"), now);
        }
    }

    // The Filter values are product, source, day and pile, in that order. A nullopt leaves that
    // part unfiltered, and the expected ids are in ranked order.
    void list_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("to review, everything") << Filter{} << words("r1 r2 x1 hn1 g1 f1 n1 b7 a9 li1 y0 w1 ig1 m1");
        QTest::newRow("by source key") << Filter{ std::nullopt, QStringLiteral("reddit"), Day::all, Show::toReview }
                                       << words("r1 r2 g1 y0");
        QTest::newRow("by product") << Filter{ QStringLiteral("prod-2"), std::nullopt, Day::all, Show::toReview }
                                    << words("n1");
        QTest::newRow("today from local midnight")
            << Filter{ std::nullopt, std::nullopt, Day::today, Show::toReview } << words("r1 r2 n1");
        QTest::newRow("yesterday up to the millisecond before midnight")
            << Filter{ std::nullopt, std::nullopt, Day::yesterday, Show::toReview } << words("x1");
        // Today and the six days before it make seven, so the range starts at local midnight on
        // March 5. Compared with the first row, "f1" and "m1" drop out.
        QTest::newRow("week from the sixth day back") << Filter{ std::nullopt, std::nullopt, Day::week, Show::toReview }
                                                      << words("r1 r2 x1 hn1 g1 n1 b7 a9 li1 y0 w1 ig1");
        QTest::newRow("skipped pile") << Filter{ std::nullopt, std::nullopt, Day::all, Show::skipped }
                                      << words("s1 l1");
        QTest::newRow("skipped today, x only")
            << Filter{ std::nullopt, QStringLiteral("x"), Day::today, Show::skipped } << words("l1");
    }

    void list()
    {
        QFETCH(Filter, filter);
        QFETCH(QStringList, expected);
        // The slot has the same name as the function under test and would hide it, so the call
        // names the namespace.
        QCOMPARE(ids(ReviewQueue::list(leads, filter, *approvals, localSkips, now, zone)), expected);
    }

    // The counts show what each source would offer, so the filter's own source is left out while
    // its day and pile still apply. The nine counts add up to 14, the length of the unfiltered
    // review list.
    void sourceCountsIgnoreTheSourceFilter()
    {
        const Counts expected{ { QStringLiteral("reddit"), 4 }, { QStringLiteral("x"), 1 }, { QStringLiteral("hn"), 1 },
            { QStringLiteral("youtube"), 2 }, { QStringLiteral("web"), 2 }, { QStringLiteral("linkedin"), 1 },
            { QStringLiteral("maps"), 1 }, { QStringLiteral("instagram"), 1 }, { QStringLiteral("news"), 1 } };
        const Filter reddit{ std::nullopt, QStringLiteral("reddit"), Day::all, Show::toReview };
        QCOMPARE(sourceCounts(leads, reddit, *approvals, localSkips, now, zone), expected);
        const Filter today{ std::nullopt, QStringLiteral("hn"), Day::today, Show::toReview };
        // Filtering on "hn" changes nothing: today has r1, r2 and n1, giving two for reddit and
        // one for news. Sources without leads are omitted, not listed with zero.
        QCOMPARE(sourceCounts(leads, today, *approvals, localSkips, now, zone),
            (Counts{ { QStringLiteral("reddit"), 2 }, { QStringLiteral("news"), 1 } }));
        QVERIFY(sourceCounts({}, reddit, *approvals, localSkips, now, zone).isEmpty());
    }

    void approvedQueue()
    {
        QCOMPARE(ids(approved(leads, std::nullopt, *approvals)), words("a2 a3 a4 a1"));
        QVERIFY(approved(leads, QStringLiteral("prod-2"), *approvals).isEmpty());
        // Approving hn1 locally takes it out of review and into the queue.
        ApprovalStore store(dir.filePath(QStringLiteral("more.json")), watch);
        // Taken by position in the fixture; the next line catches a reordered file before the
        // wrong lead is approved.
        const Lead hn1 = leads.at(3);
        QCOMPARE(hn1.id, QStringLiteral("hn1"));
        QVERIFY(isToReview(hn1, store, {}));
        store.approve(hn1, QStringLiteral("app"), now);
        QVERIFY(!isToReview(hn1, store, {}));
        // This store has its own file and holds one approval, so leads approved in the shared
        // store do not appear in its queue.
        QCOMPARE(ids(approved(leads, std::nullopt, store)), words("hn1"));
    }

    // A finished status such as "sent" or "opted_out" keeps a lead out of both piles, even with a
    // local skip. Otherwise a local skip moves it to the skipped pile. Without one, an absent, new
    // or locally unapproved status goes to review, and an unknown status goes nowhere.
    void piles_data()
    {
        QTest::addColumn<OptText>("status");
        QTest::addColumn<bool>("locallySkipped");
        QTest::addColumn<bool>("toReview");
        QTest::addColumn<bool>("skipped");
        const auto s = [](const char* text) { return OptText(QString::fromUtf8(text)); };
        QTest::newRow("absent") << OptText() << false << true << false;
        QTest::newRow("absent, skipped here") << OptText() << true << false << true;
        // Empty text is not the same as an absent status: it is handled like an unknown one and
        // stays out of review.
        QTest::newRow("empty text") << s("") << false << false << false;
        QTest::newRow("new") << s("new") << false << true << false;
        QTest::newRow("drafted, skipped here") << s("drafted") << true << false << true;
        QTest::newRow("approved without local approval") << s("approved") << false << true << false;
        QTest::newRow("skipped, also here") << s("skipped") << true << false << true;
        QTest::newRow("sent, skipped here") << s("sent") << true << false << false;
        QTest::newRow("replied") << s("replied") << false << false << false;
        QTest::newRow("opted out, skipped here") << s("opted_out") << true << false << false;
        QTest::newRow("unknown") << s("archived") << false << false << false;
        QTest::newRow("unknown, skipped here") << s("archived") << true << false << true;
    }

    void piles()
    {
        QFETCH(OptText, status);
        QFETCH(bool, locallySkipped);
        QFETCH(bool, toReview);
        QFETCH(bool, skipped);
        // The shared store has no approval for "L", since initTestCase approves only ids that
        // begin with "a", so the "approved" row really is without a local approval.
        const Lead l = withDraft(QStringLiteral("L"), status);
        const QSet<QString> skips = locallySkipped ? QSet<QString>{ QStringLiteral("L") } : QSet<QString>{};
        QCOMPARE(isToReview(l, *approvals, skips), toReview);
        QCOMPARE(isSkipped(l, skips), skipped);
        // Blanking the draft takes a lead out of review but must not change whether it counts as
        // skipped.
        Lead blank = l;
        blank.reply_draft = QStringLiteral(" \n ");
        QVERIFY(!isToReview(blank, *approvals, skips));
        QCOMPARE(isSkipped(blank, skips), skipped);
    }

    // rank(x, y) is true when x goes before y. The steps build up the order of importance: fit
    // first, then the later creation time, then the id. In the last step b has fit 1 and no
    // creation time, yet goes before a with fit 0 and time 1.
    void rankOrder()
    {
        Lead a = withDraft(QStringLiteral("a9"), std::nullopt);
        Lead b = withDraft(QStringLiteral("b7"), std::nullopt);
        QVERIFY(rank(b, a) && !rank(a, b)); // ids break ties from high to low
        // A lead must not rank before itself; std::sort requires such a strict order.
        QVERIFY(!rank(a, a));
        a.fit = 0;
        QVERIFY(rank(b, a)); // no fit ranks as 0
        a.created_at = 1;
        QVERIFY(rank(a, b));
        b.fit = 1;
        QVERIFY(rank(b, a));
    }

    // A specific source name wins and is lowercased, with "Twitter" mapped to "x". Broad names
    // such as "google", "web" or "forums", and an empty or absent source, leave the decision to
    // the host of the link, with "web" when the host is not recognized.
    void sourceKeys_data()
    {
        QTest::addColumn<OptText>("source");
        QTest::addColumn<OptText>("url");
        QTest::addColumn<QString>("key");
        const auto s = [](const char* text) { return OptText(QString::fromUtf8(text)); };
        QTest::newRow("Twitter") << s("Twitter") << OptText() << "x";
        QTest::newRow("Maps") << s("Maps") << OptText() << "maps";
        QTest::newRow("other name passes") << s("Product Hunt") << OptText() << "product hunt";
        QTest::newRow("google on reddit") << s("google") << s("https://www.reddit.com/r/a/") << "reddit";
        QTest::newRow("google elsewhere") << s("google") << s("https://blog.example.com/x") << "web";
        QTest::newRow("empty, no link") << s("") << OptText() << "web";
        QTest::newRow("web on x subdomain") << s("web") << s("https://mobile.x.com/a") << "x";
        QTest::newRow("former twitter domain") << s("forums") << s("https://twitter.com/a") << "x";
        // Subdomains count for x.com but not for twitter.com, which has to match as a whole.
        QTest::newRow("former twitter subdomain") << s("forums") << s("https://mobile.twitter.com/a") << "web";
        // A host must equal the domain or end in a dot followed by it; a plain suffix test would
        // take this one for reddit.
        QTest::newRow("lookalike of reddit") << s("web") << s("https://notreddit.com/r/a") << "web";
        QTest::newRow("hn") << OptText() << s("https://news.ycombinator.com/item?id=1") << "hn";
        QTest::newRow("linkedin suffix") << OptText() << s("https://uk.linkedin.com/posts/1") << "linkedin";
        QTest::newRow("youtube short link") << OptText() << s("https://youtu.be/x") << "youtube";
        // The link alone does not lead to "instagram".
        QTest::newRow("instagram link") << OptText() << s("https://www.instagram.com/p/1") << "web";
        QTest::newRow("not a link") << OptText() << s("::") << "web";
    }

    void sourceKeys()
    {
        QFETCH(OptText, source);
        QFETCH(OptText, url);
        QFETCH(QString, key);
        Lead l;
        l.source = source;
        l.url = url;
        QCOMPARE(sourceKey(l), key);
    }

    // Known keys have fixed names. Others get a capital at the start of each word and small
    // letters after it, so "product HUNT" becomes "Product Hunt".
    void sourceNames()
    {
        QCOMPARE(sourceName(QStringLiteral("hn")), QStringLiteral("Hacker News"));
        QCOMPARE(sourceName(QStringLiteral("maps")), QStringLiteral("Local business"));
        QCOMPARE(sourceName(QStringLiteral("web")), QStringLiteral("Forums and web"));
        QCOMPARE(sourceName(QStringLiteral("news")), QStringLiteral("News"));
        QCOMPARE(sourceName(QStringLiteral("Reddit")), QStringLiteral("Reddit"));
        QCOMPARE(sourceName(QStringLiteral("product HUNT")), QStringLiteral("Product Hunt"));
    }

    // next picks what to select once the current id is done with: the one after it, or the one
    // before if it was last. An id not in the list gives the first entry, and nothing is returned
    // when no other id is left.
    void nextAndMove()
    {
        const QStringList abc = words("a b c");
        QCOMPARE(next(QStringLiteral("b"), abc), OptText(QStringLiteral("c")));
        QCOMPARE(next(QStringLiteral("c"), abc), OptText(QStringLiteral("b")));
        QCOMPARE(next(QStringLiteral("a"), words("a")), OptText());
        QCOMPARE(next(QStringLiteral("z"), words("a b")), OptText(QStringLiteral("a")));
        QCOMPARE(next(QStringLiteral("a"), {}), OptText());

        // Steps are limited to the ends of the list: from index 1, a step of 5 stops at index 2
        // and a step of -5 at index 0. With no selection or an unknown id, the first entry is
        // chosen whatever the step.
        QCOMPARE(move(QStringLiteral("b"), 5, abc), OptText(QStringLiteral("c")));
        QCOMPARE(move(QStringLiteral("b"), -5, abc), OptText(QStringLiteral("a")));
        QCOMPARE(move(QStringLiteral("b"), 1, abc), OptText(QStringLiteral("c")));
        QCOMPARE(move(std::nullopt, 1, abc), OptText(QStringLiteral("a")));
        QCOMPARE(move(QStringLiteral("z"), 2, abc), OptText(QStringLiteral("a")));
        // Adding this step to index 1 would overflow, which is undefined for signed integers, so
        // the limit has to be applied without forming that sum.
        QCOMPARE(move(QStringLiteral("b"), std::numeric_limits<qsizetype>::max(), abc), OptText(QStringLiteral("c")));
        QCOMPARE(move(QStringLiteral("b"), std::numeric_limits<qsizetype>::min(), abc), OptText(QStringLiteral("a")));
        QCOMPARE(move(QStringLiteral("a"), 1, {}), OptText());
    }

    // A record by "you" or "claude" means the desktop app posted it, and "claude" wins even over a
    // lead marked "web". With "auto" or "qa" in the record, the lead's own value decides.
    void postedByLine_data()
    {
        QTest::addColumn<OptText>("postedVia"); // absent: no lead at all
        QTest::addColumn<OptText>("recordBy");
        QTest::addColumn<QString>("line");
        const auto s = [](const char* text) { return OptText(QString::fromUtf8(text)); };
        QTest::newRow("nothing known") << OptText() << OptText() << "Marked as posted by you";
        QTest::newRow("record by auto, lead via web") << s("web") << s("auto") << "Copied and posted by you on the web";
        QTest::newRow("record by claude wins")
            << s("web") << s("claude") << "Posted by the desktop app \u00b7 Claude asked, you approved";
        QTest::newRow("record only") << OptText() << s("you") << "Posted by the desktop app \u00b7 you approved";
        QTest::newRow("detected") << s("detected") << OptText() << "Found in the thread";
        QTest::newRow("manual") << s("manual") << s("qa") << "Marked as posted by you";
    }

    void postedByLine()
    {
        QFETCH(OptText, postedVia);
        QFETCH(OptText, recordBy);
        QFETCH(QString, line);
        std::optional<Lead> lead;
        // An absent value leaves out the whole lead, so the rows without one test postedBy with an
        // empty optional, not with a lead that lacks the field.
        if (postedVia) {
            lead = Lead();
            lead->posted_via = postedVia;
        }
        QCOMPARE(postedBy(lead, recordBy), line);
    }

    // Converts each listed value to text and back, so a value added to allDays or allShows is
    // covered without a change here.
    void rawValues()
    {
        for (Day day : allDays)
            QCOMPARE(dayFromRawValue(id(day)), day);
        for (Show show : allShows)
            QCOMPARE(showFromRawValue(rawValue(show)), show);
        QCOMPARE(label(Day::week), QStringLiteral("Last 7 days"));
        // Matching is case-sensitive, and "approved" is not one of the piles a filter can show.
        QVERIFY(!dayFromRawValue(u"Today"));
        QVERIFY(!showFromRawValue(u"approved"));
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestReviewQueue)
#include "tst_reviewqueue.moc"
