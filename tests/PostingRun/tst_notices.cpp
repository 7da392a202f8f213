// Site-limit notices: one card per site, the event each time, and at most one desktop
// notification per notice and day.
#include "Core/Settings.h"
#include "Core/SiteTimers.h"
#include "Model/PostingState.h"
#include "PostingRig.h"

#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Used again and again with the same site, so each repeat gives the same notice and the rule of
// one notification a day can be seen at work.
const QString tooMuch = QStringLiteral("you are doing that too much. try again in 9 minutes.");

// Keeps the order of the cards, so the first title is the card in front.
QStringList titles(PostingRig& rig)
{
    QStringList out;
    for (const SiteNotice& notice : rig.state().siteNotices())
        out.append(notice.title);
    return out;
}

} // namespace

// Each test hands a site's message to siteLimited and reads what came of it in up to three places:
// the cards in the state, the desktop notifications the fake notifier collected, and the recorded
// events.
class TestNotices : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void oneNotificationPerNoticeAndDay()
    {
        PostingRig rig;
        rig.make();
        rig.posting().notices().siteLimited(Site::reddit, tooMuch);
        QCOMPARE(rig.state().siteNotices().size(), 1);
        const SiteNotice first = rig.state().siteNotices().first();
        // The notification carries the card's title and what to do.
        QCOMPARE(rig.notifier->posted, (QList<QPair<QString, QString>>{ { first.title, first.todo } }));

        // The same notice again the same day: still one card (the new one), counted again, not
        // notified again; also after it was dismissed.
        rig.clock->set(rig.clock->now().addSecs(60));
        rig.posting().notices().siteLimited(Site::reddit, tooMuch);
        QCOMPARE(rig.state().siteNotices().size(), 1);
        // The card bears the later time, which shows that the new notice took the old one's place.
        QCOMPARE(rig.state().siteNotices().first().at, rig.clock->now());
        // Dismissing takes the card away but not the memory that the day's notification went out:
        // the next call brings the card back while the notifier still holds one entry.
        rig.ports().notices->dismissNotice(first);
        QVERIFY(rig.state().siteNotices().isEmpty());
        rig.posting().notices().siteLimited(Site::reddit, tooMuch);
        QCOMPARE(titles(rig), QStringList{ first.title });
        QCOMPARE(rig.notifier->posted.size(), 1);
        // Three calls so far, three events: the event does not depend on whether a notification
        // was shown.
        QVERIFY(rig.waitForEvent(QStringLiteral("site_limited"), 3));
        QCOMPARE(rig.events().last().second[u"site"], JSON(QStringLiteral("reddit")));
        QCOMPARE(rig.events().last().second[u"severity"], JSON(rawValue(first.severity)));

        // Another notice of the same site replaces the card and is notified; another site's is
        // put in front.
        rig.posting().notices().siteLimited(Site::reddit, QStringLiteral("You've been banned from r/SaaS"));
        QCOMPARE(rig.state().siteNotices().size(), 1);
        QVERIFY(rig.state().siteNotices().first().title != first.title);
        QCOMPARE(rig.notifier->posted.size(), 2);
        rig.posting().notices().siteLimited(Site::hn, QStringLiteral("Try again later"));
        QCOMPARE(titles(rig).first(), QStringLiteral("Hacker News asked to slow down"));
        QCOMPARE(rig.state().siteNotices().size(), 2);

        // The next day the first notice is notified again.
        rig.clock->set(rig.clock->now().addDays(1));
        rig.posting().notices().siteLimited(Site::reddit, tooMuch);
        // Four in all: the first notice, the ban, Hacker News, and the first notice again on the
        // new day.
        QCOMPARE(rig.notifier->posted.size(), 4);
        QCOMPARE(rig.notifier->posted.last().first, first.title);
    }

    void theMarkerIsNamedByNoticeAndDay()
    {
        PostingRig rig;
        // A time in the middle of the day, so a marker made from the notice's own time instead of
        // the start of its day would not match.
        rig.clock->set(QDateTime(QDate(2026, 3, 10), QTime(15, 30), QTimeZone::systemTimeZone()));
        rig.make();
        rig.posting().notices().siteLimited(Site::hn, QStringLiteral("Try again later"));
        const qint64 day = QDate(2026, 3, 10).startOfDay(QTimeZone::systemTimeZone()).toSecsSinceEpoch();
        // The key runs the site and the title together without a separator, then adds the start of
        // the day in seconds, written with ".0". Any change to this form makes markers already
        // stored unfindable, and their notices would be notified a second time that day.
        QCOMPARE(rig.settings->boolean(QStringLiteral("notice.hnHacker News asked to slow down.") + QString::number(day)
                     + QStringLiteral(".0")),
            std::optional(true));
    }

    void unrecognisedMessagesChangeNothing()
    {
        PostingRig rig;
        rig.make();
        rig.posting().notices().siteLimited(Site::reddit, QStringLiteral("Thanks for your comment!"));
        QVERIFY(rig.state().siteNotices().isEmpty());
        QVERIFY(rig.notifier->posted.isEmpty());
        // An event may be recorded a little after the call, so checking at once could pass too
        // early.
        QTest::qWait(100);
        QVERIFY(!rig.eventNames().contains(QStringLiteral("site_limited")));
    }

    // Both values are seconds and the longer one is told in minutes: 300 against 90 gives 5, 60
    // against 600 gives 10. 150 is two and a half minutes and is told as 3. With both at 0 no
    // number is named.
    void thePaceIsTheLongerOfSpacingAndLearnedGap_data()
    {
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("gap");
        QTest::addColumn<QString>("todoStart");
        QTest::newRow("spacing") << 300.0 << 90.0 << "Nothing to do. Corvane now posts about 5 minutes apart";
        QTest::newRow("half up") << 150.0 << 0.0 << "Nothing to do. Corvane now posts about 3 minutes apart";
        QTest::newRow("gap") << 60.0 << 600.0 << "Nothing to do. Corvane now posts about 10 minutes apart";
        QTest::newRow("none") << 0.0 << 0.0 << "Nothing to do. Corvane now posts at the pace it allows";
    }
    void thePaceIsTheLongerOfSpacingAndLearnedGap()
    {
        QFETCH(double, spacing);
        QFETCH(double, gap);
        QFETCH(QString, todoStart);
        PostingRig rig;
        rig.make();
        rig->updatePrefs([=](Prefs& prefs) {
            prefs.limits.sites.insert(Site::reddit, SiteLimit{ 5, spacing, std::nullopt });
        });
        // The learned gap comes out 45 seconds above the last argument, so 600 is reached by
        // passing 555. For 0 the call is left out, as it would pass a negative wait.
        if (gap > 0)
            rig->siteTimers().slowedDown(Site::reddit, 0, gap - 45);
        // This message names no waiting time, so the minutes expected in the text are those of the
        // row's spacing or gap.
        rig.posting().notices().siteLimited(Site::reddit, QStringLiteral("doing that too much"));
        QVERIFY2(rig.state().siteNotices().first().todo.startsWith(todoStart),
            qPrintable(rig.state().siteNotices().first().todo));
    }
};

QTEST_GUILESS_MAIN(TestNotices)
#include "tst_notices.moc"
