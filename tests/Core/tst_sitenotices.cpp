/*
 * Checks how a message seen on a site becomes a notice for the user: which phrases are recognised
 * on which site, how severe the result is, what it tells the user to do and how it is stored.
 * SiteNotice::explain is the one way in; it gets the site, the message, the time and optionally a
 * pace in minutes, and returns nothing when no rule fits. The tables fix the order of the rules,
 * since a site's own rule can win over the phrases shared by the sites. The last tests cover
 * shortening, identity and the strict JSON form.
 */
#include "Core/JSONEncoder.h"
#include "Core/SiteNotice.h"
#include "ManualClock.h"

#include <QTest>

using namespace corvane;

using OptInt = std::optional<int>;
using OptSeverity = std::optional<SiteNotice::Severity>;
// The short names stand for the optional types in the table columns and in QFETCH, and also wrap
// values where QCOMPARE needs the same type on both sides.
Q_DECLARE_METATYPE(OptInt)
Q_DECLARE_METATYPE(OptSeverity)

class TestSiteNotices : public QObject {
    Q_OBJECT
    const test::ManualClock clock;

private Q_SLOTS:
    // Each row is a message and the notice expected from it. An empty title means that no rule may
    // fit, and its severity is then left empty too.
    void explain_data()
    {
        using S = SiteNotice::Severity;
        QTest::addColumn<Site>("site");
        QTest::addColumn<QString>("message");
        QTest::addColumn<OptInt>("pace");
        QTest::addColumn<QString>("title"); // empty: no notice
        QTest::addColumn<OptSeverity>("severity");
        const OptInt none;
        const QString redditPace = QStringLiteral("Reddit is spacing out your comments");
        const QString karma = QStringLiteral("This subreddit needs an older account or more karma");
        QTest::newRow("reddit pace") << Site::reddit << "You are doing that too much. Try again in 9 minutes."
                                     << OptInt(9) << redditPace << OptSeverity(S::slowDown);
        // The phrase is found in any case. The pace is absent here, and the title stays the same
        // without it.
        QTest::newRow("reddit pace in capitals")
            << Site::reddit << "YOU ARE DOING THAT TOO MUCH" << none << redditPace << OptSeverity(S::slowDown);
        QTest::newRow("karma") << Site::reddit << "Your karma is too low to comment here" << none << karma
                               << OptSeverity(S::info);
        QTest::newRow("account age needs a second list")
            << Site::reddit << "This community requires an older account" << none << karma << OptSeverity(S::info);
        // Together with the row before it: "requires" gives the karma notice when an older account
        // is spoken of, but not for other demands of a community such as flair.
        QTest::newRow("requires alone is not karma")
            << Site::reddit << "A title requires flair" << none << QString() << OptSeverity();
        // The message fits two rules, "karma" and "please wait", and the first one tested decides.
        // With the order swapped this would become a mere info.
        QTest::newRow("pace is tested before karma")
            << Site::reddit << "Low karma: please wait 5 minutes" << none << redditPace << OptSeverity(S::slowDown);
        QTest::newRow("removed by moderators")
            << Site::reddit << "Sorry, this comment has been removed by the moderators" << none
            << "Reddit or the moderators removed a comment" << OptSeverity(S::slowDown);
        // Phrases are looked for anywhere in the text and not as whole words, so "filtered" is
        // found inside "unfiltered".
        QTest::newRow("filtered inside a word")
            << Site::reddit << "unfiltered" << none << "Reddit or the moderators removed a comment"
            << OptSeverity(S::slowDown);
        QTest::newRow("suspended") << Site::reddit << "Your account has been suspended" << none
                                   << "Reddit restricted your account" << OptSeverity(S::stop);
        QTest::newRow("reddit common rule")
            << Site::reddit << "Too many requests" << none << "Reddit asked to slow down" << OptSeverity(S::slowDown);
        QTest::newRow("x daily limit") << Site::x << "You are over the daily limit for sending posts." << none
                                       << "X paused your replies for a while" << OptSeverity(S::slowDown);
        QTest::newRow("x automated") << Site::x << "This request looks like it might be automated." << none
                                     << "X thinks the account activity looks automated" << OptSeverity(S::stop);
        // The same words give a slowDown on Instagram further down. LinkedIn has its own rule for
        // them, tested before the shared one, and it ends in stop.
        QTest::newRow("linkedin rate limit is its own rule")
            << Site::linkedin << "Rate limit exceeded" << none << "LinkedIn limited your account's activity"
            << OptSeverity(S::stop);
        // Another phrase that depends on the site: on Hacker News "Try again later" falls under
        // the shared rule and only slows down, as texts() shows.
        QTest::newRow("instagram try again later")
            << Site::instagram << "Please TRY AGAIN LATER" << none << "Instagram is limiting your comments for now"
            << OptSeverity(S::stop);
        QTest::newRow("instagram common rule")
            << Site::instagram << "rate limit" << none << "Instagram asked to slow down" << OptSeverity(S::slowDown);
        // Sounds like a limit but holds none of the known phrases, and so gives no notice.
        QTest::newRow("hn without a common phrase")
            << Site::hn << "You're posting too fast. Please slow down." << none << QString() << OptSeverity();
        QTest::newRow("youtube too many")
            << Site::youtube << "Too many comments" << none << "YouTube asked to slow down" << OptSeverity(S::slowDown);
        // An empty message must fit no rule on any site. A site added to allSites is covered
        // without a new row.
        for (Site site : allSites)
            QTest::addRow("empty message on %s", qPrintable(id(site)))
                << site << "" << none << QString() << OptSeverity();
    }

    void explain()
    {
        QFETCH(Site, site);
        QFETCH(QString, message);
        QFETCH(OptInt, pace);
        QFETCH(QString, title);
        QFETCH(OptSeverity, severity);
        const QDateTime before = clock.now();
        const std::optional<SiteNotice> notice = SiteNotice::explain(site, message, clock.now(), pace);
        // The return is needed, since the checks below dereference the notice, which is absent for
        // these rows.
        if (title.isEmpty()) {
            QVERIFY(!notice);
            return;
        }
        QVERIFY(notice);
        QCOMPARE(notice->site, site);
        QCOMPARE(notice->title, title);
        // Wrapped as an optional because QCOMPARE takes two values of one type, and the column is
        // optional for the rows without a notice.
        QCOMPARE(OptSeverity(notice->severity), severity);
        QCOMPARE(notice->seen, message);
        // The time has to come from the clock value passed in, so it can't lie outside the two
        // readings around the call.
        QVERIFY(notice->at >= before && notice->at <= clock.now());
        QCOMPARE(notice->id(), id(site) + title);
    }

    // Checks the full wording, which the table leaves out. The message here names no number, so
    // the 9 in the text can only come from the pace argument.
    void texts()
    {
        const auto paced = SiteNotice::explain(Site::reddit, QStringLiteral("doing that too much"), clock.now(), 9);
        QCOMPARE(paced->todo,
            QStringLiteral("Nothing to do. Corvane now posts about 9 minutes apart and retries this reply by "
                           "itself. To speed things up over time, comment normally in your communities now and "
                           "then (no links) and keep replies genuinely useful."));
        // Without a pace the sentence must not claim a number of minutes, so another wording takes
        // its place.
        const auto unpaced = SiteNotice::explain(Site::reddit, QStringLiteral("doing that too much"), clock.now());
        QVERIFY(
            unpaced->todo.startsWith(QStringLiteral("Nothing to do. Corvane now posts at the pace it allows and ")));
        const auto banned = SiteNotice::explain(Site::reddit, QStringLiteral("banned"), clock.now());
        QCOMPARE(banned->todo,
            QStringLiteral("Posting is stopped. Open Reddit and read the message from Reddit. If you think it's "
                           "a mistake, appeal at reddit.com/appeals. Don't post from this account until it's "
                           "cleared."));
        const auto common = SiteNotice::explain(Site::hn, QStringLiteral("Try again later"), clock.now());
        QCOMPARE(common->title, QStringLiteral("Hacker News asked to slow down"));
        QCOMPARE(common->why,
            QStringLiteral("Hacker News limits how often an account can post. Newer accounts get "
                           "tighter limits."));
        QCOMPARE(common->todo, QStringLiteral("Nothing to do. Corvane waits and retries at a slower pace."));
    }

    // The limit counts visible characters and not UTF-16 units. "Rate limit " is 11 characters
    // long, and 289 more make 300.
    void seenKeepsTheFirst160Characters()
    {
        const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
        QString message = QStringLiteral("Rate limit ");
        for (int i = 0; i < 289; ++i)
            message += i % 2 ? QStringLiteral("x") : thumbs;
        const auto notice = SiteNotice::explain(Site::x, message, clock.now());
        QString expected = QStringLiteral("Rate limit ");
        // 11 + 149 = 160. The last one added is a thumb with its skin tone, which must stay whole.
        // In UTF-16 units this text is 11 + 75 * 4 + 74 = 385 long, so a limit of 160 units would
        // cut it far too early.
        for (int i = 0; i < 149; ++i)
            expected += i % 2 ? QStringLiteral("x") : thumbs;
        QCOMPARE(notice->seen, expected);
    }

    // Equality covers the time as well, while the id is made of site and title only. The same
    // notice seen again a second later is therefore unequal but keeps its id.
    void equalityAndId()
    {
        SiteNotice a = *SiteNotice::explain(Site::reddit, QStringLiteral("please wait"), clock.now());
        SiteNotice b = a;
        QCOMPARE(a, b);
        b.at = a.at.addSecs(1);
        QVERIFY(!(a == b));
        QCOMPARE(a.id(), b.id());
        QCOMPARE(a.id(), QStringLiteral("redditReddit is spacing out your comments"));
    }

    // Fixes the stored form byte for byte: keys sorted, the slash not escaped, the severity by
    // name, and the time in seconds since the reference date, with no fraction for a whole number.
    void json()
    {
        const SiteNotice notice{ Site::x, QStringLiteral("T"), QStringLiteral("W"), QStringLiteral("D"),
            SiteNotice::Severity::slowDown, QStringLiteral("a/b"), dateFromReferenceSeconds(60) };
        const QByteArray bytes = JSONEncoder::sorted(notice.toJson());
        QCOMPARE(bytes,
            QByteArray("{\"at\":60,\"seen\":\"a/b\",\"severity\":\"slowDown\",\"site\":\"x\",\"title\":"
                       "\"T\",\"todo\":\"D\",\"why\":\"W\"}"));
        QCOMPARE(decodeJson<SiteNotice>(parseJsonBytes(bytes)), notice);
        QByteArray bad = bytes;
        bad.replace("slowDown", "slowdown");
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<SiteNotice>(parseJsonBytes(bad)));
        // Starts again from the good bytes, so that the null alone is the reason for the second
        // error. A text that is null is refused and not read as empty.
        bad = bytes;
        bad.replace("\"why\":\"W\"", "\"why\":null");
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<SiteNotice>(parseJsonBytes(bad)));
    }
};

QTEST_GUILESS_MAIN(TestSiteNotices)
#include "tst_sitenotices.moc"
