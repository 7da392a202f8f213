// The find-people sheet: the product it opens on, the places and their late answers, the credit
// ceiling against the balance, the search with its progress over four minutes on the test's
// clock, and what a search that ends (or fails) does to the review list and the sheet.
#include "Model/FindController.h"
#include "Model/FindState.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "ScreensRig.h"
#include "Screenshots.h"
#include "Views/Sheets/FindSheet.h"
#include "Views/Sheets/FlowChips.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/RadioRow.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Gives the rig a setup step for its fake account. The products go in as p1, p2, p3, and
// productBlock() relies on that order: with no filter the sheet has to open on p1, "Alpha".
std::function<void(FakeAccount&)> threeProducts()
{
    return [](FakeAccount& account) {
        account.addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Alpha")));
        account.addProduct(FakeAccount::product(QStringLiteral("p2"), QStringLiteral("Beta")));
        account.addProduct(FakeAccount::product(QStringLiteral("p3"), QStringLiteral("Gamma")));
    };
}

// Builds the body of a sources answer by pasting text, so callers pass finished JSON pieces:
// places and pick are the insides of arrays, and extra has to start with its own comma because it
// lands right after the "auto" object. For example, a place {"id":"old"} and no pick give
// {"available":[{"id":"old"}],"auto":{"pick":[]}}.
QByteArray sources(const QString& places, const QString& pick, const QString& extra = {})
{
    return QStringLiteral("{\"available\":[%1],\"auto\":{\"pick\":[%2]}%3}").arg(places, pick, extra).toUtf8();
}

// Opens the sheet through the controller, as the app would. Without a product the controller is
// left to settle which one the sheet opens on.
FindSheet* openSheet(ScreensRig& rig, std::optional<QString> product = std::nullopt)
{
    rig->findController().openFind(product);
    return rig.sheetWidget<FindSheet>(ScreenPlace::findSheet);
}

// Reads the body of the latest search request. It gives an empty object while none has gone out,
// so a test can poll it until the request arrives.
QJsonObject findBody(ScreensRig& rig)
{
    const QList<FakeRequest> finds = rig.requests("POST", QStringLiteral("api/products/*/leads/find"));
    return finds.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(finds.last().body).object();
}

// Counts the replies still running. A finished reply can stay a child of the network manager until
// it is deleted, so the children alone would count too many.
int openReplies(ScreensRig& rig)
{
    int open = 0;
    for (QNetworkReply* reply : rig.network->findChildren<QNetworkReply*>())
        open += !reply->isFinished();
    return open;
}

// Ends the model's open request as a broken connection would.
void abortRequests(ScreensRig& rig)
{
    // Every open reply is aborted, not a chosen one, so a test has to make sure that only the
    // request it means is still out. findChildren() returns a list of its own, which keeps
    // requests started during the loop out of it.
    for (QNetworkReply* reply : rig.network->findChildren<QNetworkReply*>())
        if (!reply->isFinished())
            reply->abort();
    // Lets work queued by the aborted replies run before the caller looks at the sheet.
    QCoreApplication::processEvents();
}

} // namespace

// Each test builds its own ScreensRig, so scripted answers, account and clock start anew and the
// tests don't depend on their order. A slot ending in _data supplies the rows for the slot of the
// same name.
class TestFindSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A blank filter or asked column means "not set": productBlock() then skips the filter, or
    // passes no product at all.
    void productBlock_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("picker");
        QTest::addColumn<QString>("opensOn");
        QTest::newRow("no filter: a picker") << QString() << QString() << true << QStringLiteral("p1");
        QTest::newRow("filtered: the name") << QStringLiteral("p2") << QString() << false << QStringLiteral("p2");
        // The product asked for wins over the filter: p2 is filtered, p3 is asked for, and the
        // sheet opens on p3, still with a name and no picker.
        QTest::newRow("asked for another")
            << QStringLiteral("p2") << QStringLiteral("p3") << false << QStringLiteral("p3");
    }
    void productBlock()
    {
        QFETCH(QString, filter);
        QFETCH(QString, asked);
        QFETCH(bool, picker);
        QFETCH(QString, opensOn);
        ScreensRig rig(threeProducts());
        if (!filter.isEmpty())
            rig->review().setProductFilter(filter);
        FindSheet* sheet = openSheet(rig, asked.isEmpty() ? std::nullopt : std::optional(asked));
        QVERIFY(sheet);
        QCOMPARE(sheet->productID(), opensOn);
        // The picker and the name exclude each other, and the accessor of the one not shown
        // returns null. noProducts() covers the case where both are null.
        QCOMPARE(bool(sheet->productPicker()), picker);
        QCOMPARE(bool(sheet->productName()), !picker);
        if (picker) {
            QCOMPARE(sheet->productPicker()->count(), 3);
            QCOMPARE(sheet->productPicker()->currentText(), QStringLiteral("Alpha"));
        } else {
            QCOMPARE(sheet->productName()->text(), rig->reviewQuery().product(opensOn)->displayName());
        }
        // The places load asynchronously. Once they are in, a request has surely been recorded,
        // which last() below needs because it must not be called on an empty list.
        QTRY_VERIFY(sheet->info().has_value());
        // The wildcard matches a request for whichever product, so the path is compared in full to
        // show that the right one was asked about.
        QCOMPARE(rig.requests("GET", QStringLiteral("api/products/*/sources")).last().path,
            QStringLiteral("api/products/") + opensOn + QStringLiteral("/sources"));
    }

    void noProducts()
    {
        ScreensRig rig([](FakeAccount&) {});
        // With neither a desk nor a product there is no balance to show, and the credits line has
        // to put an ellipsis in its place.
        rig->review().setDesk(std::nullopt);
        FindSheet* sheet = openSheet(rig);
        QVERIFY(sheet);
        QVERIFY(!sheet->productPicker() && !sheet->productName());
        QVERIFY(!sheet->findButton()->isEnabled());
        QCOMPARE(sheet->creditsText(),
            QStringLiteral("At most 10 credits \u00B7 you have \u2026. You're only charged for people found."));
        QVERIFY(rig.requests("GET", QStringLiteral("api/products/*/sources")).isEmpty());
    }

    void unknownProductNeverReachesTheService()
    {
        ScreensRig rig;
        // Set on the state directly, without openSheet(). The id belongs to no product of the
        // account, and its "../" would change the request's path if it were pasted in.
        rig->finding().setFindProductID(QStringLiteral("../admin"));
        rig->finding().setShowFind(true);
        auto* sheet = rig.sheetWidget<FindSheet>(ScreenPlace::findSheet);
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->loadError().has_value());
        QCOMPARE(*sheet->loadError(), QStringLiteral("Couldn't load the places: That product isn't in your account."));
        // Looked at only after the error has appeared: by then the sheet has given its answer, so
        // an empty list means it was refused without a request and not that one is still to come.
        QVERIFY(rig.requests("GET", QStringLiteral("api/products/*/sources")).isEmpty());
    }

    void lateAnswersForAnotherProductAreDropped()
    {
        ScreensRig rig(threeProducts());
        // The delay of 50 ms leaves time to switch to p2 before p1's answer lands, while p2's
        // reply is held open until the test aborts it.
        rig.web->script("GET", QStringLiteral("api/products/p1/sources"),
            FakeAnswer::json(sources(QStringLiteral("{\"id\":\"old\"}"), {})).delayed(50));
        rig.web->script("GET", QStringLiteral("api/products/p2/sources"),
            FakeAnswer::json(sources(QStringLiteral("{\"id\":\"new\"}"), {})).stallAfter(0));
        FindSheet* sheet = openSheet(rig);
        sheet->setAutomatic(false);
        sheet->setProductID(QStringLiteral("p2"));
        // p1's answer arrives while p2's is still out: it is dropped, and the places still load.
        QTRY_COMPARE(openReplies(rig), 1);
        // One open reply means p1's is finished. Its handlers get their turn here, so that the
        // checks below would catch an answer wrongly taken for p2's.
        rig.pump();
        QVERIFY(!sheet->info());
        QVERIFY(!sheet->loadError());
        QVERIFY(sheet->showsLoadingPlaces());
        // p2's request fails: that one is the sheet's.
        abortRequests(rig);
        QTRY_VERIFY(sheet->loadError().has_value());
        // Back to p1: its places load and show.
        sheet->setProductID(QStringLiteral("p1"));
        QTRY_VERIFY(sheet->info().has_value());
        rig.settle();
        // "old" comes only from p1's scripted answer, so the sheet has really gone back to p1 and
        // taken the same kind of answer it dropped before.
        QCOMPARE(sheet->chips()->chips().first()->placeID(), QStringLiteral("old"));
    }

    void places()
    {
        ScreensRig rig;
        // The places come with a name, with a label or with a bare id. The service's pick also
        // holds "maps", which is not among the places offered, yet the note below must still give
        // it a readable name.
        rig.web->script("GET", QStringLiteral("api/products/*/sources"),
            FakeAnswer::json(
                sources(QStringLiteral("{\"id\":\"reddit\",\"name\":\"Reddit\"},{\"id\":\"hn\",\"label\":\"HN\"},"
                                       "{\"id\":\"a\"},{\"id\":\"b\"},{\"id\":\"c\"},{\"id\":\"d\"},{\"id\":\"e\"}"),
                    QStringLiteral("\"hn\",\"maps\""))));
        FindSheet* sheet = openSheet(rig);
        QTRY_VERIFY(sheet->info().has_value());
        rig.settle();
        QCOMPARE(sheet->autoNote(), QStringLiteral("Right now: HN, Local business."));
        // Picking by hand starts from the service's choice, an id without a chip included.
        QTest::mouseClick(sheet->pickChoice(), Qt::LeftButton);
        rig.settle();
        QCOMPARE(sheet->picked(), (QSet<QString>{ QStringLiteral("hn"), QStringLiteral("maps") }));
        // Seven places were offered, so there are seven chips. "maps" is picked but adds none.
        QCOMPARE(sheet->chips()->chips().size(), 7);
        QCOMPARE(sheet->chips()->rowCount(), 2);
        test::screenshot(*rig.sheet(ScreenPlace::findSheet), QStringLiteral("find-pick"), theme());
        // Back to auto and again to picking keeps the set.
        sheet->setAutomatic(true);
        sheet->setAutomatic(false);
        rig.settle();
        QCOMPARE(sheet->picked().size(), 2);
        // Every chip off: no search.
        sheet->setPicked({});
        rig.settle();
        QVERIFY(!sheet->findButton()->isEnabled());
        // Return is a second way to start the search, so the disabled button alone doesn't prove
        // that nothing goes out.
        QTest::keyClick(rig.sheet(ScreenPlace::findSheet), Qt::Key_Return);
        rig.settle();
        QVERIFY(rig.requests("POST", QStringLiteral("api/products/*/leads/find")).isEmpty());
        // Picks go out sorted.
        QTest::mouseClick(sheet->chips()->chips()[3], Qt::LeftButton);
        rig.settle();
        QTest::mouseClick(sheet->chips()->chips()[0], Qt::LeftButton);
        rig.settle();
        QCOMPARE(sheet->picked(), (QSet<QString>{ QStringLiteral("b"), QStringLiteral("reddit") }));
        sheet->setMax(10);
        sheet->find();
        rig.settle();
        QTRY_VERIFY(!findBody(rig).isEmpty());
        // The picks are a set without an order, but the request carries a list. "b" has to come
        // before "reddit" although the service listed "reddit" first.
        QCOMPARE(findBody(rig).value(QStringLiteral("sources")).toArray(),
            (QJsonArray{ QStringLiteral("b"), QStringLiteral("reddit") }));
        QCOMPARE(findBody(rig).value(QStringLiteral("max")).toInt(), 10);
    }

    void placesFailing()
    {
        ScreensRig rig;
        rig.web->script("GET", QStringLiteral("api/products/*/sources"),
            FakeAnswer::json("{\"error\":\"down\",\"message\":\"Places are resting.\"}", 503));
        FindSheet* sheet = openSheet(rig);
        QTRY_VERIFY(sheet->loadError().has_value());
        rig.settle();
        QVERIFY(sheet->errorText().startsWith(QStringLiteral("Couldn't load the places: ")));
        // Without an answer there are no places to name, so the note falls back to a general
        // sentence.
        QCOMPARE(sheet->autoNote(), QStringLiteral("The places that worked best for this product."));
        sheet->setAutomatic(false);
        rig.settle();
        // After a failure, picking by hand shows neither chips nor the loading line, which would
        // suggest that an answer is still on its way.
        QVERIFY(!sheet->showsLoadingPlaces() && !sheet->chips());
        sheet->setAutomatic(true);
        rig.settle();
        // An automatic search needs no list of places, so it stays possible after the places
        // failed to load.
        QVERIFY(sheet->findButton()->isEnabled());
    }

    // The ceiling is cost times count, rounded, while the balance is shown rounded down. The offer
    // to buy compares the balance itself with the ceiling. In the max column 0 means that the test
    // leaves the sheet's own count alone.
    void credits_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("buy");
        QTest::addColumn<int>("segments");
        // 0.5 × 5 = 2.5, shown as 3.
        QTest::newRow("half rounds up") << QStringLiteral(",\"cost\":0.5,\"credits\":{\"balance\":40}") << qint64(5)
                                        << QStringLiteral("At most 3 credits \u00B7 you have 40.") << false << 3;
        // 1.25 × 10 = 12.5, shown as 13, and a balance of 37.6 is shown as 37.
        QTest::newRow("1.25 × 10") << QStringLiteral(",\"cost\":1.25,\"credits\":{\"balance\":37.6}") << qint64(10)
                                   << QStringLiteral("At most 13 credits \u00B7 you have 37.") << false << 3;
        // 2 × 10 = 20 against a balance of 19.99: shown as 19 and short of the ceiling, so the
        // offer to buy appears.
        QTest::newRow("just short") << QStringLiteral(",\"cost\":2,\"credits\":{\"balance\":19.99}") << qint64(10)
                                    << QStringLiteral("At most 20 credits \u00B7 you have 19.") << true << 3;
        // A balance equal to the ceiling is enough, so nothing is offered.
        QTest::newRow("exactly enough") << QStringLiteral(",\"cost\":2,\"credits\":{\"balance\":20}") << qint64(10)
                                        << QStringLiteral("At most 20 credits \u00B7 you have 20.") << false << 3;
        // The service offers no "Up to 5": the sheet takes the first count it offers, so the line
        // speaks of the count that is chosen.
        QTest::newRow("service's counts") << QStringLiteral(",\"max_choices\":[10,20],\"cost\":1") << qint64(0)
                                          << QStringLiteral("At most 10 credits \u00B7 you have 40.") << false << 2;
        // 1e308 × 10 is beyond what a double holds and becomes infinite. The line shows an
        // ellipsis for it, and no purchase is offered on the strength of such a number.
        QTest::newRow("no finite ceiling")
            << QStringLiteral(",\"cost\":1e308,\"credits\":{\"balance\":5}") << qint64(10)
            << QStringLiteral("At most \u2026 credits \u00B7 you have 5.") << false << 3;
    }
    void credits()
    {
        QFETCH(QString, extra);
        QFETCH(qint64, max);
        QFETCH(QString, line);
        QFETCH(bool, buy);
        QFETCH(int, segments);
        ScreensRig rig;
        rig.web->script("GET", QStringLiteral("api/products/*/sources"),
            FakeAnswer::json(sources(QStringLiteral("{\"id\":\"reddit\"}"), {}, extra)));
        FindSheet* sheet = openSheet(rig);
        QTRY_VERIFY(sheet->info().has_value());
        if (max > 0)
            sheet->setMax(max);
        rig.settle();
        QCOMPARE(sheet->creditsText(), line + QStringLiteral(" You're only charged for people found."));
        QCOMPARE(sheet->buyCredits()->isVisible(), buy);
        QCOMPARE(sheet->countButtons().size(), segments);
        int checked = 0;
        for (QAbstractButton* segment : sheet->countButtons())
            checked += segment->isChecked();
        // Exactly one count is chosen at any time, also when the sheet had to pick it from the
        // service's own list.
        QCOMPARE(checked, 1);
        if (buy) {
            QTest::mouseClick(sheet->buyCredits(), Qt::LeftButton);
            QCOMPARE(rig.desktop->opened, QList<QUrl>{ QUrl(rig.web->base().toString() + QStringLiteral("#pricing")) });
            // Going to the pricing page leaves the sheet open, so the search can still be made
            // afterwards.
            QVERIFY(rig.sheet(ScreenPlace::findSheet));
        }
    }

    // Choosing a count leaves the sheet as it is: the same height, the Find button where it was.
    void choosingACountKeepsTheSheetSteady()
    {
        ScreensRig rig;
        // At a cost of 1 and a balance of 120, the counts 5 and 100 are covered and 1000 is not.
        // Choosing among them therefore brings the offer to buy and takes it away again, which is
        // what could shift the layout.
        rig.web->script("GET", QStringLiteral("api/products/*/sources"),
            FakeAnswer::json(sources(QStringLiteral("{\"id\":\"reddit\"}"), QStringLiteral("\"reddit\""),
                QStringLiteral(",\"max_choices\":[5,100,1000],\"cost\":1,\"credits\":{\"balance\":120}"))));
        FindSheet* sheet = openSheet(rig);
        QTRY_VERIFY(sheet->info().has_value());
        rig.settle();
        QDialog* dialog = rig.sheet(ScreenPlace::findSheet);
        // Measured within the dialog, so a move of the whole window wouldn't count as a move of
        // the button.
        const auto findAt = [&] { return sheet->findButton()->mapTo(dialog, QPoint(0, 0)); };
        const int height = dialog->height();
        const QPoint find = findAt();
        // Starts with 1000, where the balance falls short, then goes down to the counts it covers.
        for (int index : { 2, 1, 0 }) {
            QTest::mouseClick(sheet->countButtons().at(index), Qt::LeftButton);
            rig.settle();
            QCOMPARE(dialog->height(), height);
            QCOMPARE(findAt(), find);
        }
    }

    void searchWithProgressAndFailure()
    {
        ScreensRig rig;
        // The reply is held open, so the search runs until abortRequests() ends it.
        rig.web->script("POST", QStringLiteral("api/products/*/leads/find"), FakeAnswer::json("{}").stallAfter(0));
        FindSheet* sheet = openSheet(rig);
        QTRY_VERIFY(sheet->info().has_value());
        rig.settle();
        test::screenshot(*rig.sheet(ScreenPlace::findSheet), QStringLiteral("find"), theme());
        QTest::keyClick(rig.sheet(ScreenPlace::findSheet), Qt::Key_Return);
        rig.pump();
        QTRY_VERIFY(sheet->showsProgress());
        QCOMPARE(sheet->cancelButton()->text(), QStringLiteral("Close"));
        QCOMPARE(sheet->cancelButton()->toolTip().isEmpty(), false);
        QVERIFY(!sheet->findButton()->isVisible());

        // Seconds since the start, each with the step expected then. 44 and 45 stand on either
        // side of the last change, and 240 shows that the step stays at 3 however long the search
        // takes.
        const QList<std::pair<int, int>> steps{ { 0, 0 }, { 15, 1 }, { 44, 2 }, { 45, 3 }, { 240, 3 } };
        int at = 0;
        for (const auto& [seconds, step] : steps) {
            // The clock moves by the difference, since the list holds totals: from 15 to 44 it
            // advances 29 seconds.
            rig.clock->advance(std::chrono::seconds(seconds - at));
            at = seconds;
            // The test's clock moves without real time passing, so the sheet is told to look at it
            // again.
            sheet->tick();
            QCOMPARE(sheet->step(), step);
            QCOMPARE(sheet->progressText(),
                QStringLiteral("About a minute (%1s so far). You can close this; the replies appear in Review when "
                               "they're ready.")
                    .arg(seconds));
        }
        test::screenshot(*rig.sheetNow(ScreenPlace::findSheet), QStringLiteral("find-progress"), theme());

        // The connection breaks: the form comes back with the failure, and Find retries.
        abortRequests(rig);
        QTRY_VERIFY(!rig->finding().findProgress());
        rig.settle();
        QVERIFY(!sheet->showsProgress());
        QVERIFY(!sheet->errorText().isEmpty());
        // The sheet shows the failure kept in the model's state, word for word.
        QCOMPARE(sheet->errorText(), *rig->finding().findError());
        QVERIFY(sheet->findButton()->isEnabled());
        QVERIFY(rig.sheet(ScreenPlace::findSheet));
        test::screenshot(*rig.sheet(ScreenPlace::findSheet), QStringLiteral("find-failed"), theme());
    }

    void successResetsTheReviewFiltersEvenAfterClosing()
    {
        ScreensRig rig(threeProducts());
        rig.account->findCount = 0;
        // Leaves time to close the sheet and open it again while the search is still running.
        rig.account->findDelayMs = 200;
        // Each filter gets a value other than the one expected at the end, so a reset that leaves
        // one out is noticed.
        rig->review().setProductFilter(QStringLiteral("p2"));
        rig->review().setReviewDay(ReviewQueue::Day::today);
        rig->review().setReviewShow(ReviewQueue::Show::skipped);
        rig->review().setReviewSource(QStringLiteral("reddit"));
        rig->review().setPeekApproved(true);
        FindSheet* sheet = openSheet(rig, QStringLiteral("p3"));
        sheet->find();
        // Progress is set as soon as find() returns, before events are handled. The steps below
        // need the search to be under way.
        QVERIFY(rig->finding().findProgress());
        // Closed during the search, then opened again: the search's end closes it.
        rig->finding().setShowFind(false);
        QVERIFY(!rig.sheetNow(ScreenPlace::findSheet));
        // Opened without a product this time, which must not change the one the running search was
        // started for.
        rig->findController().openFind(std::nullopt);
        QVERIFY(rig.sheetNow(ScreenPlace::findSheet));
        QTRY_VERIFY(!rig->finding().findProgress());
        rig.settle();
        // The list now follows the product that was searched, p3, and not the earlier filter p2.
        QCOMPARE(rig->review().productFilter(), std::optional(QStringLiteral("p3")));
        QCOMPARE(rig->review().reviewDay(), ReviewQueue::Day::all);
        QCOMPARE(rig->review().reviewShow(), ReviewQueue::Show::toReview);
        QCOMPARE(rig->review().reviewSource(), std::nullopt);
        QVERIFY(!rig->review().peekApproved());
        QVERIFY(!rig->finding().showFind());
        QVERIFY(!rig.sheet(ScreenPlace::findSheet));
    }
};

// Supplies main() for this test program. The .moc include after it is needed because a class with
// Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestFindSheet)
#include "tst_findsheet.moc"
