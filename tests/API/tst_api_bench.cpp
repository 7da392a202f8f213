/*
 * Measures how long it takes to parse and decode a large lead list and prints the figures. The
 * list is built in memory once, decoded once to check its size, then decoded again in timed rounds
 * whose times are sorted to find the median and the best. Building the data and checking the
 * results stay outside the timed part.
 */
#include "API/LeadsResponse.h"
#include "Core/JSONCoding.h"
#include "Core/JSONEncoder.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <algorithm>

using namespace corvane;

namespace {

// A lead list as a busy product gets it: every field filled, a forecast with reasons and sample
// comments, a tracked comment.
QByteArray leadList(int count)
{
    // The values depend only on the index and on fixed text, so the input is the same in every run
    // and timings can be compared.
    QJsonArray leads;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        // The risk runs from 10.5 to 89.5 and then starts again: lead 85 gets 10.5 + 5 = 15.5. The
        // half keeps it a fractional number for the decoder.
        QJsonObject removal{ { QStringLiteral("risk"), 10.5 + i % 80 },
            { QStringLiteral("level"), QStringLiteral("low") },
            { QStringLiteral("reasons"),
                QJsonArray{ QJsonObject{ { QStringLiteral("rule"), QStringLiteral("No self-promotion") },
                    { QStringLiteral("why"), QStringLiteral("Mentions a product by name") } } } } };
        QJsonObject reaction{ { QStringLiteral("summary"), QStringLiteral("Mostly helpful replies expected") },
            { QStringLiteral("sentiment"), QStringLiteral("positive") },
            { QStringLiteral("upvote_band"), QStringLiteral("2-10") },
            { QStringLiteral("comments"),
                QJsonArray{ QJsonObject{ { QStringLiteral("persona"), QStringLiteral("skeptic") },
                                { QStringLiteral("text"), QStringLiteral("Is this an ad?") },
                                { QStringLiteral("sentiment"), QStringLiteral("negative") } },
                    QJsonObject{ { QStringLiteral("persona"), QStringLiteral("founder") },
                        { QStringLiteral("text"), QStringLiteral("Tried it, works for us.") },
                        { QStringLiteral("sentiment"), QStringLiteral("positive") } } } } };
        // The remainders vary the small counts from lead to lead. Lead 9, for example, has fit 4,
        // clicks 2, visitors 4 and signups 1. The id ends in the index, which the benchmark relies
        // on when it checks the last lead.
        leads.append(QJsonObject{
            { QStringLiteral("id"), QStringLiteral("lead-") + n },
            { QStringLiteral("product_id"), QStringLiteral("prod-1") },
            { QStringLiteral("source"), QStringLiteral("reddit") },
            { QStringLiteral("kind"), QStringLiteral("post") },
            { QStringLiteral("url"),
                QStringLiteral("https://www.reddit.com/r/SaaS/comments/") + n
                    + QStringLiteral("/looking_for_a_simple_crm/") },
            { QStringLiteral("author"), QStringLiteral("founder") + n },
            { QStringLiteral("author_url"), QStringLiteral("https://www.reddit.com/user/founder") + n },
            { QStringLiteral("title"),
                QStringLiteral("r/SaaS: Looking for a simple CRM for a two-person team (Reddit)") },
            { QStringLiteral("quote"),
                QStringLiteral("We have outgrown spreadsheets but every CRM we try is built for a sales floor. "
                               "Anything small and quick to set up?") },
            { QStringLiteral("posted_at"), 1.7e12 + i * 1000.0 },
            { QStringLiteral("fit"), i % 5 },
            { QStringLiteral("fit_reason"), QStringLiteral("Asks for exactly what the product does") },
            { QStringLiteral("status"), QStringLiteral("new") },
            { QStringLiteral("reply_draft"),
                QStringLiteral("We ran into the same thing and built a tiny CRM for two-person teams. "
                               "Happy to share what worked for us, no sign-up needed to look around.") },
            { QStringLiteral("prediction"),
                QJsonObject{ { QStringLiteral("label"), QStringLiteral("safe") },
                    { QStringLiteral("removal"), removal }, { QStringLiteral("reaction"), reaction },
                    { QStringLiteral("model"), QStringLiteral("forecast-2") } } },
            { QStringLiteral("link"), QStringLiteral("https://tinycrm.io/?ref=") + n },
            { QStringLiteral("link_kind"), QStringLiteral("ref") },
            { QStringLiteral("clicks"), i % 7 },
            { QStringLiteral("visitors"), i % 5 },
            { QStringLiteral("signups"), i % 2 },
            { QStringLiteral("created_at"), 1.7e12 + i * 2000.0 },
            { QStringLiteral("approved_at"), 1.7e12 + i * 3000.0 },
            { QStringLiteral("comment"),
                QJsonObject{ { QStringLiteral("url"), QStringLiteral("https://www.reddit.com/r/SaaS/comments/x/y/z") },
                    { QStringLiteral("replies"), 2 }, { QStringLiteral("score"), 5 },
                    { QStringLiteral("checked_at"), 1.7e12 },
                    { QStringLiteral("username"), QStringLiteral("sam_builds") },
                    { QStringLiteral("interest"), QStringLiteral("warm") } } },
        });
    }
    // Leads and credits sit side by side in one object, the shape that LeadsResponse is given to
    // decode.
    return JSONEncoder::sorted(QJsonObject{ { QStringLiteral("leads"), leads },
        { QStringLiteral("credits"),
            QJsonObject{ { QStringLiteral("enabled"), true }, { QStringLiteral("balance"), 40 } } } });
}

} // namespace

// A single slot does the whole measurement with its own clock and does not use Qt's QBENCHMARK
// macro.
class BenchLeadDecoding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodeTwoThousandLeads()
    {
        const QByteArray bytes = leadList(2000);
        // Proves that the input decodes completely before any time is taken, and also runs the
        // decoder once ahead of the first timed round.
        QCOMPARE(LeadsResponse::fromJson(parseJsonBytes(bytes)).leads.size(), 2000);

        // An odd number, so there is one middle value: after sorting, index 15 / 2 = 7 has seven
        // times on either side.
        constexpr int rounds = 15;
        QList<double> times;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            // Parsing the bytes and building the records are timed together. The response is
            // destroyed at the end of the round, after the clock was read, so freeing it is not
            // counted.
            const LeadsResponse response = LeadsResponse::fromJson(parseJsonBytes(bytes));
            // Nanoseconds divided by a million give milliseconds with their fraction.
            times.append(timer.nsecsElapsed() / 1e6);
            QCOMPARE(response.leads.last().id, u"lead-1999");
        }
        // Sorting puts the best time first and the median in the middle. A single slow round then
        // moves the median little, where it would pull up an average.
        std::sort(times.begin(), times.end());
        const double median = times.at(rounds / 2);
        const double megabytes = bytes.size() / 1e6;
        // The rate divides megabytes of 1,000,000 bytes by the median in seconds: 4 MB in 20 ms
        // would read 200 MB/s. The target is only printed, so a slower run still passes.
        qInfo().noquote() << QStringLiteral("LeadsResponse of 2000 leads: %1 MB, median %2 ms (best %3 ms), %4 MB/s; "
                                            "target under 40 ms")
                                 .arg(megabytes, 0, 'f', 2)
                                 .arg(median, 0, 'f', 1)
                                 .arg(times.first(), 0, 'f', 1)
                                 .arg(megabytes / (median / 1000.0), 0, 'f', 1);
    }
};

QTEST_GUILESS_MAIN(BenchLeadDecoding)
#include "tst_api_bench.moc"
