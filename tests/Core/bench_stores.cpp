// Prints how long the hot paths take at full size: 20,000 send records and 2,000 leads. It
// reports figures and never fails on a slow machine.

#include "Core/Pacer.h"
#include "Core/StoreWatch.h"
#include "Review/ReviewQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <vector>

using namespace corvane;

namespace {

// Records are spaced 1,577 s apart, so 20,000 of them reach back 31,540,000 s, or 365 days.
// Another count also changes the length of that history.
constexpr int sendRecords = 20000;
// At 300 s apart, 2,000 leads cover 599,700 s, just under seven days.
constexpr int leadCount = 2000;

// Median wall time of `runs` calls, in milliseconds.
double medianMs(int runs, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        body();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // For an even count this is the upper of the two middle values: 200 runs give index 100, the
    // 101st smallest. runs must be at least 1, or the vector is empty.
    return times[times.size() / 2];
}

QString replyText(int i)
{
    return QStringLiteral("Thanks for asking this. We had the same problem when we started, and what worked for us "
                          "was talking to ten people a week in the communities where they already ask for help. "
                          "Happy to share the notes we kept (number %1) if it helps: https://example.com/notes/%1")
        .arg(i);
}

QList<SendRecord> sendLog(const QDateTime& now)
{
    using O = SendRecord::Outcome;
    // Taken in turn by index modulo 6: about half the records are posted, and a sixth each failed,
    // needsYou and skipped.
    const O outcomes[] = { O::posted, O::posted, O::posted, O::failed, O::needsYou, O::skipped };
    QList<SendRecord> records;
    records.reserve(sendRecords);
    for (int i = 0; i < sendRecords; ++i) {
        SendRecord r;
        r.leadID = QStringLiteral("lead-%1").arg(i);
        r.productID = QStringLiteral("prod-%1").arg(i % 3);
        r.site = allSites[i % allSites.size()];
        // The community repeats every 40 records, so community7, the one communityHold asks about
        // later, is in 500 of the 20,000 links. The link is a reddit one whatever the site.
        r.threadURL
            = QStringLiteral("https://www.reddit.com/r/community%1/comments/%2/a_thread_title/").arg(i % 40).arg(i);
        r.title = QStringLiteral("How do you find your first customers? (%1)").arg(i);
        r.text = replyText(i);
        // A year of history, oldest first, the last one a few minutes ago.
        r.at = now.addSecs(-static_cast<qint64>(sendRecords - i) * 1577 - 300);
        r.outcome = outcomes[i % std::size(outcomes)];
        if (i % 4 == 0)
            r.proofPath = QStringLiteral("/home/user/.local/share/Corvane/Proof/lead-%1.jpg").arg(i);
        r.testMode = i % 50 == 0;
        r.browser = QStringLiteral("Chromium");
        r.by = QStringLiteral("you");
        records.append(r);
    }
    return records;
}

QList<Lead> leads(const QDateTime& now)
{
    // Ten sources against eight statuses, so the pairs repeat after 40 leads. A reddit lead, index
    // 0, 10, 20 or 30 in that cycle, is new, approved, sent or new.
    const char* sources[]
        = { "reddit", "x", "hn", "youtube", "google", "forums", "linkedin", "maps", "instagram", "news" };
    const char* statuses[] = { "new", "drafted", "approved", "skipped", "sent", "new", "new", "opted_out" };
    QList<Lead> result;
    for (int i = 0; i < leadCount; ++i) {
        Lead l;
        // Padded to five digits, as in lead-00005; the skip set in main uses the same form.
        l.id = QStringLiteral("lead-%1").arg(i, 5, 10, QLatin1Char('0'));
        l.product_id = QStringLiteral("prod-%1").arg(i % 3);
        l.source = QString::fromLatin1(sources[i % std::size(sources)]);
        l.url = i % 2 ? QStringLiteral("https://www.reddit.com/r/saas/comments/%1/").arg(i)
                      : QStringLiteral("https://forum.example.org/t/%1").arg(i);
        l.title = QStringLiteral("A thread %1").arg(i);
        l.quote = QStringLiteral("Someone asking for help, in their own words, number %1.").arg(i);
        l.fit = i % 100;
        l.status = QString::fromLatin1(statuses[i % std::size(statuses)]);
        l.reply_draft = replyText(i);
        l.created_at = static_cast<double>(now.addSecs(-static_cast<qint64>(i) * 300).toMSecsSinceEpoch());
        result.append(l);
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    // The JSON files stay on disk after the run; QTemporaryDir would otherwise delete them on
    // exit.
    dir.setAutoRemove(false);
    const auto watch = std::make_shared<StoreWatch>();
    // One fixed moment for data and queries, so ages do not shift between runs of a measurement.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    const QString logPath = dir.filePath(QStringLiteral("sent-log.json"));
    // The whole log is written in one update, before SendLog opens the file. Adding records one by
    // one would rewrite the file 20,000 times.
    FileBox<QList<SendRecord>>(logPath, {}, watch).update([&](QList<SendRecord>& records) { records = sendLog(now); });
    out << "sent-log.json with " << sendRecords << " records: " << QFile(logPath).size() / 1024 << " KiB\n";

    QElapsedTimer loading;
    loading.start();
    SendLog log(logPath, watch);
    out << "opening the send log: " << static_cast<double>(loading.nsecsElapsed()) / 1e6 << " ms\n";

    SiteTimers timers(dir.filePath(QStringLiteral("site-timers.json")), watch);
    timers.slowedDown(Site::reddit, 60, 60);
    // The pacer is given a pointer to the timers, so they are declared first and outlive it.
    const Pacer pacer(Limits::defaults(), &timers);
    LimitDecision decision;
    // The result is stored outside the lambda and printed at the end, so the measured call has a
    // visible effect.
    const double decide = medianMs(200, [&] { decision = pacer.decide(Site::reddit, log, now); });
    out << "Pacer.decide: " << decide << " ms (median of 200; target under 1 ms)\n";

    const double hold = medianMs(50, [&] {
        pacer.communityHold(Site::reddit, QStringLiteral("https://www.reddit.com/r/community7/comments/x/"), log, now);
    });
    out << "Pacer.communityHold: " << hold << " ms (median of 50)\n";

    const QList<Lead> all = leads(now);
    ApprovalStore approvals(dir.filePath(QStringLiteral("approvals.json")), watch);
    for (int i = 0; i < leadCount; i += 4)
        approvals.approve(all.at(i), QStringLiteral("app"), now);
    const QSet<QString> skips{ QStringLiteral("lead-00005"), QStringLiteral("lead-00010") };
    const ReviewQueue::Filter filter{ std::nullopt, QStringLiteral("reddit"), ReviewQueue::Day::week,
        ReviewQueue::Show::toReview };
    const QTimeZone zone = QTimeZone::systemTimeZone();
    qsizetype listed = 0;
    // Both calls count towards one figure. listed is assigned first and added to second, so it
    // does not grow over the 50 passes.
    const double review = medianMs(50, [&] {
        listed = ReviewQueue::list(all, filter, approvals, skips, now, zone).size();
        listed += ReviewQueue::sourceCounts(all, filter, approvals, skips, now, zone).size();
    });
    out << "ReviewQueue list + sourceCounts over " << leadCount << " leads: " << review
        << " ms (median of 50; target under 5 ms)\n";

    SendRecord extra = log.records().constLast();
    const double append = medianMs(10, [&] {
        // A fresh id makes each add a new record. This runs after the other measurements, as it
        // grows the log from 20,000 to 20,010.
        extra.id = SendRecord::newID();
        log.add(extra);
    });
    out << "SendLog.add (one FileBox update of the whole file): " << append
        << " ms (median of 10; target under 50 ms)\n";
    out << "(decision kind " << static_cast<int>(decision.kind) << ", " << listed << " rows listed)\n";
    return 0;
}
