// The model at full size: 2,000 leads. Prints its figures; passes whatever they are.
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "ModelRig.h"
#include "Review/ApprovalStore.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <algorithm>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr int leadCount = 2000;
constexpr int rounds = 15;

const char* const sources[] = { "reddit", "hn", "x", "linkedin", "youtube", "web" };

// Spreads the leads by remainders of `i`, so the set is the same on each run. Lead 9 gets the id
// `lead-00009`, source `linkedin` (9 % 6 = 3), status `sent` (9 % 9 = 0) and a time nine hours
// before `now`, as 3'600'000 ms is one hour.
QJsonObject benchLead(int i, double now)
{
    QJsonObject lead
        = FakeAccount::lead(QStringLiteral("lead-%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("p1"),
            QString::fromLatin1(sources[i % 6]), i % 9 == 0 ? QStringLiteral("sent") : QStringLiteral("new"),
            QStringLiteral("We built a small tool for exactly this, happy to share how it works for a team of two. ")
                .repeated(3),
            i % 5, now - double(i) * 3'600'000.0);
    lead.insert(
        QStringLiteral("quote"), QStringLiteral("Does anyone know a simple CRM that doesn't need a consultant?"));
    lead.insert(QStringLiteral("author"), QStringLiteral("someone_%1").arg(i));
    return lead;
}

// Works on its own copy, since sorting would lose the caller's order of rounds. The list must not
// be empty. For 15 values it takes index 7, the exact middle; for an even number it would take the
// upper of the two middle ones.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void report(const char* what, const QList<double>& ms, double target)
{
    std::printf("%-58s median %7.2f ms  (min %6.2f, max %6.2f)", what, median(ms),
        *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    // The target is printed for the reader and compared with nothing; 0 leaves it out.
    if (target > 0)
        std::printf("  target under %.0f ms", target);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

class BenchModel : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void twoThousandLeads()
    {
        ModelRig rig;
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        const double now = double(rig.clock->now().toMSecsSinceEpoch());
        QJsonArray wire;
        // Each lead goes to the fake account, which serves it to the refresh, and into `wire`,
        // whose bytes the timed rounds decode directly. Both ways therefore carry the same 2,000
        // leads.
        for (int i = 0; i < leadCount; ++i) {
            const QJsonObject lead = benchLead(i, now);
            rig.account->addLead(lead);
            wire.append(lead);
        }
        const QByteArray answer
            = QJsonDocument(QJsonObject{ { QStringLiteral("leads"), wire } }).toJson(QJsonDocument::Compact);
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        // Stops the run if the refresh brought in fewer leads, as the figures would then be for a
        // smaller set.
        QCOMPARE(model.reviewQuery().allLeads().size(), leadCount);
        // A quarter of the leads approved here, so the queries hash drafts as they would.
        const QList<Lead> all = model.reviewQuery().allLeads();
        for (int i = 0; i < leadCount; i += 4)
            model.approvals().approve(all.at(i), QStringLiteral("app"), rig.clock->now());

        // One product's answer applied: decoding the bytes until the change has reached a listener.
        QList<double> apply;
        QElapsedTimer timer;
        double delivered = 0;
        // The listener runs on the emitting thread, so it is called within the emit and
        // `delivered` is set before the emit returns. If the signal comes more than once in a
        // round, the last time stands.
        const QMetaObject::Connection listener = connect(
            &model.review(), &ReviewState::leadsChanged, this, [&] { delivered = double(timer.nsecsElapsed()) / 1e6; });
        for (int round = 0; round < rounds; ++round) {
            // Emptied before the timer starts, so that clearing isn't measured and each round goes
            // from no leads to all of them.
            model.review().setLeads({});
            timer.start();
            LeadsResponse decoded = LeadsResponse::fromJson(parseJsonBytes(answer));
            model.review().setLeadsOf(QStringLiteral("p1"), std::move(decoded.leads));
            apply.append(delivered);
        }
        // The parts below change the leads too, and a listener left connected would run inside
        // their timings.
        disconnect(listener);
        report("refresh answer of 2,000 leads: decode to signal delivered", apply, 50);

        // The same with the review list on screen working out its rows.
        QList<double> withList;
        for (int round = 0; round < rounds; ++round) {
            model.review().setLeads({});
            // Asks for the snapshot of the emptied list now, so that any work it causes falls
            // outside the time measured.
            model.reviewQuery().snapshot();
            timer.start();
            LeadsResponse decoded = LeadsResponse::fromJson(parseJsonBytes(answer));
            model.review().setLeadsOf(QStringLiteral("p1"), std::move(decoded.leads));
            model.reviewQuery().snapshot();
            withList.append(double(timer.nsecsElapsed()) / 1e6);
        }
        report("  ... and the review query worked out", withList, 50);

        // A whole refresh pass over loopback, requests included, for scale.
        QList<double> pass;
        for (int round = 0; round < 5; ++round) {
            timer.start();
            await(model.reviewSync().refresh());
            pass.append(double(timer.nsecsElapsed()) / 1e6);
        }
        report("whole refresh pass over loopback (5 requests)", pass, 0);

        // The review queue after a filter change.
        QList<double> query;
        const ReviewQueue::Day days[] = { ReviewQueue::Day::week, ReviewQueue::Day::all, ReviewQueue::Day::today };
        const std::optional<QString> sourcesShown[] = { std::nullopt, QStringLiteral("reddit"), QStringLiteral("hn") };
        qsizetype shown = 0;
        // The day changes every round and the source every third, so nine rounds cover each pair
        // once and the 45 rounds cover them five times. Round 4, for instance, has `Day::all` with
        // `reddit`. The timer starts after both setters, so only the query is measured.
        for (int round = 0; round < rounds * 3; ++round) {
            model.review().setReviewDay(days[round % 3]);
            model.review().setReviewSource(sourcesShown[(round / 3) % 3]);
            timer.start();
            // Summed over all rounds so that the check below fails if every filter gave an empty
            // list, which would make the timing meaningless.
            shown += model.reviewQuery().reviewList().size();
            query.append(double(timer.nsecsElapsed()) / 1e6);
        }
        report("review-queue query after a filter change", query, 5);
        QVERIFY(shown > 0);

        QList<double> counts;
        for (int round = 0; round < rounds; ++round) {
            timer.start();
            const int waiting = model.reviewQuery().reviewWaitingAll() + int(model.reviewQuery().sourceChips().size());
            counts.append(double(timer.nsecsElapsed()) / 1e6);
            QVERIFY(waiting > 0);
        }
        report("waiting count and source chips", counts, 5);
    }
};

QTEST_GUILESS_MAIN(BenchModel)
#include "bench_model.moc"
