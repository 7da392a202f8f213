/*
 * Checks two readers of page text through tables of examples: RateLimit::wait turns a rate-limit
 * message into seconds to wait, and RepliesClosed::reason turns a notice on a closed thread into a
 * sentence for the user. Both return no value for text they don't recognise, written in the tables
 * as -1 and as an empty string. The test functions share no state, so the order of rows doesn't
 * matter.
 */
#include "Sender/ClosedThread.h"
#include "Sender/RateLimit.h"

#include <QTest>

using namespace corvane;

class TestRateLimit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void waits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // -1: not a rate-limit message
        // 45 minutes is 2700 seconds, cut to the ceiling of 1800. At the low end minutes give at
        // least 60 and seconds at least 5, as the rows below show.
        QTest::newRow("minutes clamp to 30") << "You are posting too often. Try again in 45 minutes." << 1800;
        QTest::newRow("one minute") << "Rate limit: try again in 1 minute" << 60;
        QTest::newRow("zero minutes") << "Rate limit: try again in 0 minutes" << 60;
        QTest::newRow("seconds floor") << "Please wait 2 seconds" << 5;
        QTest::newRow("seconds ceiling") << "too many requests, retry after 3600 seconds" << 1800;
        QTest::newRow("sec") << "please wait 90 sec" << 90;
        QTest::newRow("no figure") << "Too many requests" << 600;
        QTest::newRow("hours are not read") << "try again in 2 hours" << 600;
        // Minutes win even when seconds come first in the text: 2 times 60 is 120.
        QTest::newRow("minutes before seconds") << "Rate limit. Wait 30 seconds or 2 minutes" << 120;
        QTest::newRow("no space before unit") << "Please wait 5min" << 300;
        // The digits right before the unit count, so 1.5 is read as 5 and gives 5 times 60.
        QTest::newRow("fraction reads digits after point") << "please wait 1.5 minutes" << 300;
        QTest::newRow("upper case") << "YOU ARE DOING THAT TOO MUCH. TRY AGAIN IN 3 MINUTES." << 180;
        // A figure too large to read is treated as absent and gives the default of 600, not the
        // ceiling of 1800.
        QTest::newRow("huge figure") << "try again in 99999999999999999999 minutes" << 600;
        // A figure and a unit aren't enough: without a phrase such as "please wait" this is no
        // rate limit.
        QTest::newRow("figure without phrase") << "wait 5 minutes" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void waits()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        const auto wait = RateLimit::wait(text);
        if (seconds < 0)
            QVERIFY(!wait);
        else
            QCOMPARE(wait.value_or(-1), seconds);
    }

    void closedThreads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason"); // empty: open thread
        QTest::newRow("locked") << "Comments are locked"
                                << "Replies are closed on this post, so Corvane moved it to Skipped.";
        QTest::newRow("upper case") << "THIS THREAD HAS BEEN LOCKED"
                                    << "Replies are closed on this post, so Corvane moved it to Skipped.";
        QTest::newRow("plain apostrophe") << "Sorry, you can't comment here"
                                          << "This post doesn't take replies, so Corvane moved it to Skipped.";
        QTest::newRow("typographic apostrophe") << QString::fromUtf8("You can\u2019t comment on this post")
                                                << "This post doesn't take replies, so Corvane moved it to Skipped.";
        // Both sentences match a phrase. The order of the table decides, not the order in the
        // text.
        QTest::newRow("earliest row wins") << "You can't comment. New comments cannot be posted."
                                           << "This post is archived, so Corvane moved it to Skipped.";
        QTest::newRow("gone") << QString::fromUtf8("Sorry, this page doesn\u2019t exist")
                              << "This post is gone, so Corvane moved it to Skipped.";
        QTest::newRow("fallback private") << "r/example is private"
                                          << "This community doesn't take replies, so Corvane moved it to Skipped.";
        QTest::newRow("fallback banned") << "r/example is banned"
                                         << "This community doesn't take replies, so Corvane moved it to Skipped.";
        // The name ends in "community", so the text holds a table phrase that starts inside a
        // word, and the table is tried before the fallback.
        QTest::newRow("row before fallback") << "r/bestcommunity is private"
                                             << "This community is private, so Corvane moved it to Skipped.";
        QTest::newRow("open thread") << "Add a comment"
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void closedThreads()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QCOMPARE(RepliesClosed::reason(text).value_or(QString()), reason);
    }

    void tableShape()
    {
        // Adding or removing a row changes this count. The phrases stay in lower case because
        // notices in capitals have to match them too.
        QCOMPARE(RepliesClosed::phrases().size(), 29);
        for (const auto& [phrase, why] : RepliesClosed::phrases())
            QCOMPARE(phrase, phrase.toLower());
    }
};

QTEST_GUILESS_MAIN(TestRateLimit)
#include "tst_ratelimit.moc"
