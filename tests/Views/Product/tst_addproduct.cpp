// The add-product form in its sheet and as the first screen: the link, the credits note, the
// stages of the work on the test's clock, errors, and the work going on when the sheet closes.
#include "Model/AccountState.h"
#include "Model/FindState.h"
#include "Model/Prefs.h"
#include "Model/ReviewState.h"
#include "ScreensRig.h"
#include "Screenshots.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/Sheets/AddProductForm.h"
#include "Views/Sheets/AddProductSheet.h"

#include <QDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// A seed that adds nothing still counts as a seed, so the rig skips its default product. An empty
// std::function would bring "Tiny CRM" back.
std::function<void(FakeAccount&)> noProducts()
{
    return [](FakeAccount&) {};
}

// Sets the flag in the model and lets the rig's host present the sheet, as the app would. The
// result is null if no such sheet came up, and it belongs to the window, so it must not be kept
// past the rig or the closing of the sheet.
AddProductSheet* openSheet(ScreensRig& rig)
{
    rig->finding().setShowAddProduct(true);
    return rig.sheetWidget<AddProductSheet>(ScreenPlace::addProductSheet);
}

} // namespace

// Each test that needs a model builds its own rig, so no account, clock or request list carries
// over from one to the next.
class TestAddProduct : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs shownName() once for each row added here.
    void shownName_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("scheme and slash") << QStringLiteral("https://tiny.io/") << QStringLiteral("tiny.io");
        // Both slashes at the end go, while the one before "app" stays.
        QTest::newRow("plain") << QStringLiteral("http://tiny.io/app//") << QStringLiteral("tiny.io/app");
        QTest::newRow("nothing") << QString() << QString();
    }
    void shownName()
    {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(AddProductForm::shownName(address), name);
    }

    void creditsNote_data()
    {
        QTest::addColumn<std::optional<double>>("price");
        // QFETCH needs exactly the type of the column, hence qint64(10) in the rows and not a
        // plain int.
        QTest::addColumn<qint64>("credits");
        QTest::newRow("no desk") << std::optional<double>() << qint64(10);
        // Five people at 3 credits each make 15.
        QTest::newRow("three") << std::optional<double>(3) << qint64(15);
        // The price is cut down to a whole number before it is multiplied: 5 times 2 is 10, where
        // rounding up would give 15. The row without a desk gives the same 10 as a price of 2.
        QTest::newRow("2.9 counts as 2") << std::optional<double>(2.9) << qint64(10);
    }
    void creditsNote()
    {
        QFETCH(std::optional<double>, price);
        QFETCH(qint64, credits);
        ScreensRig rig(noProducts());
        // Stays empty when the row has no price, so that row tests a missing desk and not a desk
        // without a price for leads.
        std::optional<Desk> desk;
        if (price) {
            desk = Desk();
            desk->costs = QMap<QString, double>{ { QStringLiteral("lead"), *price } };
        }
        rig->review().setDesk(desk);
        AddProductSheet* sheet = openSheet(rig);
        QVERIFY(sheet);
        QCOMPARE(sheet->form()->creditsNote(),
            QStringLiteral("Finds up to 5 people and uses at most %1 of your credits. You can change how many later.")
                .arg(credits));
    }

    void addingRunsThroughTheStages()
    {
        ScreensRig rig(noProducts());
        // The answer stalls before its first byte, so the product stays in the middle of being
        // added for the rest of the test. From the click on, the test uses pump() and sheetNow(),
        // because settle() would run the model's requests too.
        rig.web->script("POST", QStringLiteral("api/products"), FakeAnswer::json("{}").stallAfter(0));
        AddProductSheet* sheet = openSheet(rig);
        AddProductForm* form = sheet->form();
        QCOMPARE(form->title(), QStringLiteral("Paste your product link."));
        QVERIFY(!form->button()->isEnabled());
        QCOMPARE(sheet->closeButton()->text(), QStringLiteral("Cancel"));
        test::screenshot(*rig.sheet(ScreenPlace::addProductSheet), QStringLiteral("add-product"), theme());
        // Blanks only: nothing to send; Return does nothing.
        form->setLink(QStringLiteral(" \t "));
        QTest::keyClick(form->field()->edit(), Qt::Key_Return);
        rig.pump();
        QVERIFY(!form->button()->isEnabled());
        QVERIFY(rig.requests("POST", QStringLiteral("api/products")).isEmpty());

        form->setLink(QStringLiteral("https://tiny.io/"));
        rig.pump();
        QVERIFY(form->button()->isEnabled());
        QTest::mouseClick(form->button(), Qt::LeftButton);
        rig.pump();
        // The request reaches the web service a little after the click, so the count is retried
        // until it is 1.
        QTRY_COMPARE(rig.requests("POST", QStringLiteral("api/products")).size(), 1);
        QVERIFY(form->running());
        QCOMPARE(form->title(), QStringLiteral("Finding people for tiny.io"));
        QCOMPARE(
            form->subtitle(), QStringLiteral("About a minute. Replies appear in Review as soon as they're ready."));
        QVERIFY(form->showsStages());
        // An empty mark is the stage under way, "circle" is one still to come, and the filled
        // check is one that is done.
        QCOMPARE(form->stageMarks(), (QStringList{ QString(), QStringLiteral("circle"), QStringLiteral("circle") }));
        QCOMPARE(sheet->closeButton()->text(), QStringLiteral("Close"));
        // A second press while it runs starts nothing.
        form->go();
        rig.pump();
        QCOMPARE(rig.requests("POST", QStringLiteral("api/products")).size(), 1);

        // The search phase, as a search started elsewhere shows it, on the test's clock.
        rig->finding().setFindProgress(FindProgress{ QStringLiteral("Tiny"), rig.clock->now() });
        rig.clock->advance(std::chrono::seconds(10));
        // Moving the test's clock does not redraw the form by itself here, so tick() is called to
        // work the stage out again. At 10 seconds the first stage is done and the second is under
        // way.
        form->tick();
        QCOMPARE(form->stageMarks(),
            (QStringList{ QStringLiteral("checkmark.circle.fill"), QString(), QStringLiteral("circle") }));
        // 25 seconds since the search began, which is enough for the third stage.
        rig.clock->advance(std::chrono::seconds(15));
        form->tick();
        QCOMPARE(form->stageMarks(),
            (QStringList{
                QStringLiteral("checkmark.circle.fill"), QStringLiteral("checkmark.circle.fill"), QString() }));
        rig.clock->advance(std::chrono::seconds(200));
        form->tick();
        // Stages count from 0, so 2 is the last one. At 225 seconds it is still under way: time
        // alone does not finish it.
        QCOMPARE(form->stage(), 2);
        test::screenshot(*rig.sheetNow(ScreenPlace::addProductSheet), QStringLiteral("add-product-running"), theme());

        // Escape closes the sheet and leaves the work running.
        QTest::keyClick(rig.sheetNow(ScreenPlace::addProductSheet), Qt::Key_Escape);
        // Null here means that the host no longer presents the sheet, so the sheet and form
        // pointers must not be used from this point.
        QVERIFY(!rig.sheetNow(ScreenPlace::addProductSheet));
        QVERIFY(!rig->finding().showAddProduct());
        // Still true because the stalled request has had no answer; closing the sheet did not
        // cancel the work.
        QVERIFY(rig->finding().addingProduct());
    }

    void addedProductClosesTheSheetAndSearches()
    {
        ScreensRig rig(noProducts());
        AddProductSheet* sheet = openSheet(rig);
        sheet->form()->setLink(QStringLiteral("tiny.io"));
        sheet->form()->go();
        rig.settle();
        QTRY_VERIFY(!rig->finding().addingProduct());
        const QList<FakeRequest> adds = rig.requests("POST", QStringLiteral("api/products"));
        // Checked before first() is used, since that needs a list that is not empty.
        QCOMPARE(adds.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(adds.first().body).object().value(QStringLiteral("url")).toString(),
            QStringLiteral("https://tiny.io"));
        QVERIFY(!rig->finding().showAddProduct());
        QVERIFY(!rig.sheet(ScreenPlace::addProductSheet));
        // The star takes the place of the new product's id, which the test does not know.
        QCOMPARE(rig.requests("POST", QStringLiteral("api/products/*/leads/find")).size(), 1);
        // The account began with no products, so the one counted here is the one just added.
        QCOMPARE(rig->review().products().size(), 1);
    }

    // With nothing yet to review, the screen behind the sheet says the search is under way
    // rather than "All done for today".
    void theReviewScreenWaitsForTheSearch()
    {
        // The default seed is wanted here: one product and no leads, which gives the "allDone"
        // screen that the search then has to replace.
        ScreensRig rig;
        // Only the search stalls. The product itself is added normally, and the search then stays
        // open long enough to look at the screen.
        rig.web->script("POST", QStringLiteral("api/products/*/leads/find"), FakeAnswer::json("{}").stallAfter(0));
        AppModel& m = rig.model();
        auto& screen = rig.show(new ReviewScreen(m.review(), m.finding(), m.posting(), m.navigation(), m.preferences(),
            m.notices(), m.services(), m.accountController(), m.reviewQuery(), m.reviewNavigation(),
            m.reviewController(), m.findController(), m.settingsController()));
        QCOMPARE(screen.content(), QStringLiteral("allDone"));
        AddProductSheet* sheet = openSheet(rig);
        sheet->form()->setLink(QStringLiteral("tiny.io"));
        sheet->form()->go();
        // Progress appears some time after go(), once the add has moved on to the search, so it is
        // retried. pump() follows in place of settle() because the search request is meant to stay
        // open.
        QTRY_VERIFY(rig->finding().findProgress());
        rig.pump();
        QCOMPARE(screen.content(), QStringLiteral("searching"));
        auto* searching = screen.findChild<QWidget*>(QStringLiteral("searching"));
        QVERIFY(searching->isVisible());
        bool named = false;
        // One label with exactly this text is enough. The name is read from the progress, so the
        // check holds whatever name the product was given.
        for (const QLabel* label : searching->findChildren<QLabel*>())
            named = named
                || label->text()
                    == QStringLiteral("Finding people for ") + rig->finding().findProgress()->productName
                        + QStringLiteral("…");
        QVERIFY(named);
        test::screenshot(screen, QStringLiteral("review-searching"), theme());
    }

    void refusedAddressShowsTheError()
    {
        ScreensRig rig(noProducts());
        // Status 400 with a message, so the add fails at the web service and not in the form.
        rig.web->script("POST", QStringLiteral("api/products"),
            FakeAnswer::json("{\"error\":\"bad_url\",\"message\":\"That doesn't look like a website.\"}", 400));
        AddProductSheet* sheet = openSheet(rig);
        sheet->form()->setLink(QStringLiteral("nothing here"));
        sheet->form()->go();
        rig.settle();
        QTRY_VERIFY(rig->finding().addProductError().has_value());
        // The error is in the model by now; this lets the form redraw with it.
        rig.settle();
        // Compared with the model's error and not with the scripted sentence, so this checks that
        // the form shows what the model holds.
        QCOMPARE(sheet->form()->errorText(), *rig->finding().addProductError());
        QVERIFY(!sheet->form()->running());
        // The typed text is kept and the sheet stays open, so the user can correct the link and
        // try again.
        QCOMPARE(sheet->form()->link(), QStringLiteral("nothing here"));
        QVERIFY(rig.sheet(ScreenPlace::addProductSheet));
        test::screenshot(*rig.sheet(ScreenPlace::addProductSheet), QStringLiteral("add-product-error"), theme());
    }

    void firstScreen()
    {
        ScreensRig rig(noProducts());
        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        auto& screen
            = rig.show(new AddProductScreen(rig.model().finding(), rig.model().review(), rig.model().preferences(),
                           rig.model().services(), rig.model().accountController(), rig.model().findController()),
                { 1000, 700 });
        QCOMPARE(screen.form()->width(), 560);
        QCOMPARE(screen.form()->title(), QStringLiteral("Paste your product link."));
        // Running only because a search started elsewhere, with no link typed.
        rig->finding().setFindProgress(FindProgress{ QStringLiteral("Tiny"), rig.clock->now() });
        rig.pump();
        // The name in this title comes from the typed link, not from the progress. With no link it
        // is empty, so the title ends in a space and "Tiny" does not appear.
        QCOMPARE(screen.form()->title(), QStringLiteral("Finding people for "));
        // Clears the search, so the picture shows the form at rest.
        rig->finding().setFindProgress(std::nullopt);
        rig.pump();
        test::screenshot(screen, QStringLiteral("first-product"), theme());
        QTest::mouseClick(screen.signOutButton(), Qt::LeftButton);
        // The key is gone by the time the click returns, so there is no wait.
        QVERIFY(!rig->account().apiKey());
    }
};

QTEST_MAIN(TestAddProduct)
#include "tst_addproduct.moc"
