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
    QJsonArray leads;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        QJsonObject removal{{u"risk"_qs, 10.5 + i % 80},
                            {u"level"_qs, u"low"_qs},
                            {u"reasons"_qs, QJsonArray{QJsonObject{{u"rule"_qs, u"No self-promotion"_qs},
                                                                   {u"why"_qs, u"Mentions a product by name"_qs}}}}};
        QJsonObject reaction{{u"summary"_qs, u"Mostly helpful replies expected"_qs},
                             {u"sentiment"_qs, u"positive"_qs},
                             {u"upvote_band"_qs, u"2-10"_qs},
                             {u"comments"_qs, QJsonArray{QJsonObject{{u"persona"_qs, u"skeptic"_qs},
                                                                     {u"text"_qs, u"Is this an ad?"_qs},
                                                                     {u"sentiment"_qs, u"negative"_qs}},
                                                         QJsonObject{{u"persona"_qs, u"founder"_qs},
                                                                     {u"text"_qs, u"Tried it, works for us."_qs},
                                                                     {u"sentiment"_qs, u"positive"_qs}}}}};
        leads.append(QJsonObject{
            {u"id"_qs, u"lead-"_qs + n},
            {u"product_id"_qs, u"prod-1"_qs},
            {u"source"_qs, u"reddit"_qs},
            {u"kind"_qs, u"post"_qs},
            {u"url"_qs, u"https://www.reddit.com/r/SaaS/comments/"_qs + n + u"/looking_for_a_simple_crm/"_qs},
            {u"author"_qs, u"founder"_qs + n},
            {u"author_url"_qs, u"https://www.reddit.com/user/founder"_qs + n},
            {u"title"_qs, u"r/SaaS: Looking for a simple CRM for a two-person team (Reddit)"_qs},
            {u"quote"_qs, u"We have outgrown spreadsheets but every CRM we try is built for a sales floor. "
                          u"Anything small and quick to set up?"_qs},
            {u"posted_at"_qs, 1.7e12 + i * 1000.0},
            {u"fit"_qs, i % 5},
            {u"fit_reason"_qs, u"Asks for exactly what the product does"_qs},
            {u"status"_qs, u"new"_qs},
            {u"reply_draft"_qs, u"We ran into the same thing and built a tiny CRM for two-person teams. "
                                u"Happy to share what worked for us, no sign-up needed to look around."_qs},
            {u"prediction"_qs, QJsonObject{{u"label"_qs, u"safe"_qs}, {u"removal"_qs, removal},
                                           {u"reaction"_qs, reaction}, {u"model"_qs, u"forecast-2"_qs}}},
            {u"link"_qs, u"https://tinycrm.io/?ref="_qs + n},
            {u"link_kind"_qs, u"ref"_qs},
            {u"clicks"_qs, i % 7},
            {u"visitors"_qs, i % 5},
            {u"signups"_qs, i % 2},
            {u"created_at"_qs, 1.7e12 + i * 2000.0},
            {u"approved_at"_qs, 1.7e12 + i * 3000.0},
            {u"comment"_qs, QJsonObject{{u"url"_qs, u"https://www.reddit.com/r/SaaS/comments/x/y/z"_qs},
                                        {u"replies"_qs, 2},
                                        {u"score"_qs, 5},
                                        {u"checked_at"_qs, 1.7e12},
                                        {u"username"_qs, u"sam_builds"_qs},
                                        {u"interest"_qs, u"warm"_qs}}},
        });
    }
    return JSONEncoder::sorted(QJsonObject{{u"leads"_qs, leads},
                                           {u"credits"_qs, QJsonObject{{u"enabled"_qs, true}, {u"balance"_qs, 40}}}});
}

} // namespace

class BenchLeadDecoding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodeTwoThousandLeads()
    {
        const QByteArray bytes = leadList(2000);
        QCOMPARE(LeadsResponse::fromJson(parseJsonBytes(bytes)).leads.size(), 2000);

        constexpr int rounds = 15;
        QList<double> times;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            const LeadsResponse response = LeadsResponse::fromJson(parseJsonBytes(bytes));
            times.append(timer.nsecsElapsed() / 1e6);
            QCOMPARE(response.leads.last().id, u"lead-1999");
        }
        std::sort(times.begin(), times.end());
        const double median = times.at(rounds / 2);
        const double megabytes = bytes.size() / 1e6;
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
