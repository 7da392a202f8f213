// The all-done view, the blockers, the shortcut sheet, and every outside text shown as it is.
#include "Model/AccountState.h"
#include "Model/FindState.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/ReviewState.h"
#include "ReviewRig.h"
#include "Views/ReviewScreen/AllDoneView.h"
#include "Views/ReviewScreen/BlockerView.h"
#include "Views/ReviewScreen/KeysSheet.h"
#include "Views/ReviewScreen/NoticesArea.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/ReviewScreen/ReviewListModel.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/ReviewScreen/RunPanel.h"
#include "Views/ReviewScreen/SendButton.h"
#include "Views/ReviewScreen/SiteNoticeCard.h"
#include "Views/Widgets/EmptyState.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/ToolbarButton.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace corvane;
using namespace corvane::test;

namespace {

// Two products: "Tiny CRM" with the given leads, and "Second" with one lead waiting.
std::function<void(FakeAccount&)> twoProducts(QList<QJsonObject> first)
{
    // The list is captured by value because the returned function runs later, when the rig sets up
    // its account, and by then the caller's argument is gone.
    return [first](FakeAccount& account) {
        account.addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        account.addProduct(FakeAccount::product(QStringLiteral("p2"), QStringLiteral("Second")));
        for (const QJsonObject& lead : first)
            account.addLead(lead);
        // This lead belongs to p2, so once a test filters on p1 it counts as one waiting
        // elsewhere: the last 1 in message(1, 1, 1) and message(0, 2, 1) below.
        account.addLead(FakeAccount::lead(QStringLiteral("s1"), QStringLiteral("p2"), QStringLiteral("reddit")));
    };
}

// The all-done view while the screen shows it, else null: a test checks it before use, so a
// failure ends that test there instead of reaching into a view that is not there.
AllDoneView* shownAllDone(ReviewRig& rig)
{
    // Settling comes first because callers change the model and ask straight away; without it
    // content() could still name the view from before the change.
    rig.settle();
    return rig.screen().content() == u"allDone" ? rig.screen().allDoneView() : nullptr;
}

// Approves one lead after another: each is read fresh from the model and its approval awaited
// before the next begins. The results aren't checked here, so an approval that didn't take shows
// up in the counts the caller compares.
void approveAll(ReviewRig& rig, const QStringList& ids)
{
    for (const QString& id : ids)
        await(rig->reviewController().approve(rig.get(id), QStringLiteral("app")));
    rig.settle();
}

QString productButtonText(ReviewRig& rig)
{
    const AllDoneView* view = shownAllDone(rig);
    return view ? view->productMenuButton()->text() : QStringLiteral("(the all-done view is not shown)");
}

} // namespace

// Each test that needs a screen builds its own rig with its own account, so the tests don't depend
// on their order. Only `home` is shared: Qt Test runs initTestCase() once before the others, and
// it lasts as long as this object.
class TestAllDone : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // Each row holds three counts, in the order message() takes them, and the whole text expected
    // for them. The texts are written out in full here because the tests further down compare the
    // view with message() itself and so wouldn't notice a change of wording.
    void message_data()
    {
        QTest::addColumn<int>("sendable");
        QTest::addColumn<int>("manual");
        QTest::addColumn<int>("elsewhere");
        QTest::addColumn<QString>("message");
        const QString morning = QStringLiteral(" New people are found every morning.");
        // Starts after the number, so a row puts its own count in front: "2" + press reads "2
        // approved. Press Send…".
        const QString press
            = QStringLiteral(" approved. Press Send and the desktop app posts them from your browser, one at a time.");
        QTest::newRow("nothing") << 0 << 0 << 0 << QStringLiteral("Nothing waiting.") + morning;
        QTest::newRow("one to send") << 1 << 0 << 0 << QStringLiteral("1") + press + morning;
        QTest::newRow("one elsewhere") << 0 << 0 << 1
                                       << QStringLiteral("Nothing waiting for this product. 1 reply is waiting in "
                                                         "your other products.")
                + morning;
        // Paired with the row above to pin both forms: "1 reply is waiting" against "3 replies are
        // waiting".
        QTest::newRow("three elsewhere") << 0 << 0 << 3
                                         << QStringLiteral("Nothing waiting for this product. 3 replies are waiting in "
                                                           "your other products.")
                + morning;
        // With something to send, the "Nothing waiting" opening goes and the count to send leads.
        // The replies to post by hand follow as "1 more is".
        QTest::newRow("two to send, one by hand") << 2 << 1 << 0
                                                  << QStringLiteral("2") + press
                + QStringLiteral(" 1 more is approved for you to copy and post yourself.") + morning;
        // Replies to post by hand don't count as waiting, so the text still opens with "Nothing
        // waiting." and the plural is "2 more are".
        QTest::newRow("two by hand") << 0 << 2 << 0
                                     << QStringLiteral("Nothing waiting. 2 more are approved for you to copy and post "
                                                       "yourself.")
                + morning;
        // The count must come out as plain digits, "1234" and not "1,234", whatever the locale's
        // grouping.
        QTest::newRow("no grouping") << 1234 << 0 << 0 << QStringLiteral("1234") + press + morning;
        // Fixes the order of the sentences when both counts are set: the 2 in other products come
        // before the 1 to post by hand.
        QTest::newRow("the example") << 0 << 1 << 2
                                     << QStringLiteral(
                                            "Nothing waiting for this product. 2 replies are waiting in your "
                                            "other products. 1 more is approved for you to copy and post "
                                            "yourself.")
                + morning;
    }

    void message()
    {
        QFETCH(int, sendable);
        QFETCH(int, manual);
        QFETCH(int, elsewhere);
        QFETCH(QString, message);
        QCOMPARE(AllDoneView::message(sendable, manual, elsewhere), message);
    }

    // Two approved leads of one product: the application can post "a" on Reddit, while "x" has to
    // be copied by hand. The view therefore counts them apart.
    void readyToSendOffersSendAndTheApprovedList()
    {
        ReviewRig rig(twoProducts({ ReviewRig::lead(QStringLiteral("a"), QStringLiteral("reddit")),
            ReviewRig::lead(QStringLiteral("x"), QStringLiteral("x")) }));
        approveAll(rig, { QStringLiteral("a"), QStringLiteral("x") });
        // Without this filter s1 of the other product is still to review, and the screen would
        // show the list instead of the all-done view.
        rig->review().setProductFilter(QStringLiteral("p1"));
        rig.settle();
        QCOMPARE(rig.screen().content(), QStringLiteral("allDone"));
        AllDoneView* shown = shownAllDone(rig);
        QVERIFY(shown);
        AllDoneView& view = *shown;
        QVERIFY(!view.showsBlocker());
        QCOMPARE(view.doneState()->title(), QStringLiteral("All done for today"));
        // The expected text comes from message(), so this checks the counts the view works out:
        // "a" to send, "x" by hand, s1 elsewhere.
        QCOMPARE(view.doneState()->description(), AllDoneView::message(1, 1, 1));
        // isHidden() asks only whether the widget itself was hidden. isVisible() would also be
        // false whenever a parent isn't on screen, which isn't what is tested here.
        QVERIFY(!view.sendButton()->isHidden());
        // Two leads are approved, but only "a" can be sent, so the title says 1.
        QCOMPARE(view.sendButton()->title(), QStringLiteral("Send 1 Approved"));
        QVERIFY(!view.sendButton()->shortcutAction());
        // s1 is waiting elsewhere, yet the button stays away while there is something to send. In
        // otherProductsWaiting() the same s1 brings it out, because nothing can be sent there.
        QVERIFY(view.showAllButton()->isHidden());
        QVERIFY(!view.findRow()->isHidden());
        QCOMPARE(productButtonText(rig), QStringLiteral("Tiny CRM"));
        QVERIFY(!view.seeApprovedLink()->isHidden());
        QVERIFY(view.seeSkippedLink()->isHidden());
        // The link sets the peek flag, and that alone swaps this view for the list, which opens on
        // the first approved lead.
        view.seeApprovedLink()->click();
        rig.settle();
        QVERIFY(rig->review().peekApproved());
        QCOMPARE(rig.screen().content(), QStringLiteral("list"));
        QCOMPARE(rig.shownID(), QStringLiteral("a"));
    }

    // Both approved leads are on X, so nothing can be sent and the view offers the other products
    // instead. The skipped "k" enters none of the three counts but brings out the link to the
    // skipped leads.
    void otherProductsWaiting()
    {
        ReviewRig rig(twoProducts({ ReviewRig::lead(QStringLiteral("x"), QStringLiteral("x")),
            ReviewRig::lead(QStringLiteral("y"), QStringLiteral("x")),
            ReviewRig::lead(QStringLiteral("k"), QStringLiteral("reddit")) }));
        approveAll(rig, { QStringLiteral("x"), QStringLiteral("y") });
        await(rig->reviewController().skip(rig.get(QStringLiteral("k"))));
        rig->review().setProductFilter(QStringLiteral("p1"));
        rig.settle();
        AllDoneView* shown = shownAllDone(rig);
        QVERIFY(shown);
        AllDoneView& view = *shown;
        QCOMPARE(view.doneState()->description(), AllDoneView::message(0, 2, 1));
        QVERIFY(view.sendButton()->isHidden());
        QVERIFY(!view.showAllButton()->isHidden());
        QCOMPARE(view.showAllButton()->text(), QStringLiteral("Show All Products (1 waiting)"));
        QVERIFY(!view.seeSkippedLink()->isHidden());

        view.seeSkippedLink()->click();
        rig.settle();
        QCOMPARE(rig->review().reviewShow(), ReviewQueue::Show::skipped);
        // The link must leave day and source at their widest, or "k" could be filtered out of the
        // very list it opens.
        QCOMPARE(rig->review().reviewDay(), ReviewQueue::Day::all);
        QCOMPARE(rig->review().reviewSource(), std::optional<QString>());
        QCOMPARE(rig.shownID(), QStringLiteral("k"));

        rig->review().setReviewShow(ReviewQueue::Show::toReview);
        // The product filter is still p1, so going back to the leads to review brings up the
        // all-done view again. It has to be the same object, since `view` is used again below.
        QCOMPARE(shownAllDone(rig), &view);
        view.showAllButton()->click();
        rig.settle();
        QCOMPARE(rig->review().productFilter(), std::optional<QString>());
        QCOMPARE(rig.screen().content(), QStringLiteral("list"));
    }

    // Follows the product picked for finding people through its whole life: the first product by
    // default, a pick from the menu, a fresh start when the view returns, and a pick whose product
    // has disappeared.
    void findingMorePeople()
    {
        ReviewRig rig(twoProducts({}));
        await(rig->reviewController().skip(rig.get(QStringLiteral("s1"))));
        rig.settle();
        AllDoneView* shown = shownAllDone(rig);
        QVERIFY(shown);
        AllDoneView& view = *shown;
        QCOMPARE(view.findTarget(), std::optional<QString>(QStringLiteral("p1")));
        QCOMPARE(view.productMenuButton()->toolTip(), QStringLiteral("Which product to find people for"));
        QCOMPARE(view.productMenuButton()->accessibleName(), QStringLiteral("Find people for: Tiny CRM"));
        // popup() returns at once, where exec() would block, so the test can read and trigger the
        // entries itself.
        view.productMenu()->popup(QPoint(0, 0));
        QStringList titles;
        // Flattens the menu into strings that compare in one go: "-" is a separator and a trailing
        // "*" marks the checked entry, as in "Tiny CRM*".
        for (QAction* action : view.productMenu()->actions())
            titles.append(
                action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isChecked() ? "*" : ""));
        QCOMPARE(titles,
            (QStringList{ QStringLiteral("Tiny CRM*"), QStringLiteral("Second"), QStringLiteral("-"),
                QStringLiteral("Add a Product\u2026") }));
        view.productMenu()->actions().at(1)->trigger();
        // trigger() runs the action but doesn't close the menu as a click would, so the test hides
        // it.
        view.productMenu()->hide();
        QCOMPARE(productButtonText(rig), QStringLiteral("Second"));
        view.findMoreButton()->click();
        QVERIFY(rig->finding().showFind());
        QCOMPARE(rig->finding().findProductID(), std::optional<QString>(QStringLiteral("p2")));

        // The pick lasts while the view is shown; when it appears again it starts afresh.
        rig->finding().setShowFind(false);
        // Peeking shows the list even though no lead is approved here. That makes the all-done
        // view leave the screen and come back, which is what resets the pick.
        rig->review().setPeekApproved(true);
        rig.settle();
        QCOMPARE(rig.screen().content(), QStringLiteral("list"));
        rig->review().setPeekApproved(false);
        QCOMPARE(productButtonText(rig), QStringLiteral("Tiny CRM"));
        QCOMPARE(view.findTarget(), std::optional<QString>(QStringLiteral("p1")));
        view.productMenu()->popup(QPoint(0, 0));
        QVERIFY(view.productMenu()->actions().at(0)->isChecked());
        // Picks "Second" once more, so that the product removed next is the one picked.
        view.productMenu()->actions().at(1)->trigger();
        view.productMenu()->hide();
        QCOMPARE(productButtonText(rig), QStringLiteral("Second"));

        // A pick whose product is gone reads "Pick a product", and is still what Find asks for.
        rig->review().setProducts({ rig->review().products().first() });
        rig.settle();
        QCOMPARE(productButtonText(rig), QStringLiteral("Pick a product"));
        QCOMPARE(view.productMenuButton()->accessibleName(), QStringLiteral("Find people for: no product"));
        rig->finding().setShowFind(false);
        view.findMoreButton()->click();
        QCOMPARE(rig->finding().findProductID(), std::optional<QString>(QStringLiteral("p2")));

        // An old error is planted first, so the check at the end proves that opening Add a Product
        // clears it.
        rig->finding().setAddProductError(QStringLiteral("old"));
        view.productMenu()->popup(QPoint(0, 0));
        view.productMenu()->actions().last()->trigger();
        view.productMenu()->hide();
        QVERIFY(rig->finding().showAddProduct());
        QCOMPARE(rig->finding().addProductError(), std::optional<QString>());
    }

    // An account with no products still reaches the all-done view, but there is nobody to find
    // people for: the row is hidden and the screen's own button is disabled.
    void noProductNoFindRow()
    {
        ReviewRig rig([](FakeAccount&) {});
        AllDoneView* view = shownAllDone(rig);
        QVERIFY(view);
        QVERIFY(view->findRow()->isHidden());
        QVERIFY(!rig.screen().findPeopleButton()->isEnabled());
    }

    void blockers()
    {
        ReviewRig rig([](FakeAccount& account) {
            account.addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
            account.addLead(ReviewRig::lead(
                QStringLiteral("a"), QStringLiteral("reddit"), 3, QStringLiteral("Hi"), QStringLiteral("approved")));
            // A balance of 0 with credits enabled is reason enough for the blocker from the start,
            // so the first check shows that a reply ready to send outranks it.
            account.credits = QJsonObject{ { QStringLiteral("enabled"), true }, { QStringLiteral("balance"), 0 } };
        });
        // With a reply ready to send the done view stays.
        await(rig->reviewController().approve(rig.get(QStringLiteral("a")), QStringLiteral("app")));
        AllDoneView* view = shownAllDone(rig);
        QVERIFY(view);
        QVERIFY(!view->showsBlocker());
        // Moving back ends the approval and skipping then takes the lead out of review. With
        // nothing to send and nothing to review, the blocker takes its place in the same view.
        await(rig->reviewController().moveBack(rig.get(QStringLiteral("a"))));
        await(rig->reviewController().skip(rig.get(QStringLiteral("a"))));
        QCOMPARE(shownAllDone(rig), view);
        QVERIFY(view->showsBlocker());
        QVERIFY(view->blockerView());
        // The reference is kept across the change below: the same blocker is filled anew when the
        // reason changes.
        BlockerView& blocker = *view->blockerView();
        QCOMPARE(blocker.state()->title(), QStringLiteral("You're out of credits"));
        QCOMPARE(blocker.state()->symbol(), QStringLiteral("exclamationmark.circle"));
        QCOMPARE(blocker.button()->text(), QStringLiteral("Buy Credits"));
        QVERIFY(blocker.sendAgain()->isHidden());
        blocker.button()->click();
        QVERIFY(rig.desktop->opened.last().toString().endsWith(QStringLiteral("#/pricing")));

        // The balance is still 0, so an unconfirmed email with credits waiting has to win over
        // "out of credits". The 20 in the title comes from credits_waiting.
        EmailCheck check;
        check.verified = false;
        check.email = QStringLiteral("sam@example.com");
        check.credits_waiting = 20;
        rig->account().setEmailCheck(check);
        rig.settle();
        QCOMPARE(blocker.state()->title(), QStringLiteral("Confirm your email to get your 20 free credits"));
        QCOMPARE(blocker.state()->symbol(), QStringLiteral("envelope.badge"));
        QVERIFY(!blocker.sendAgain()->isHidden());
        QCOMPARE(blocker.sendAgain()->toolTip(),
            QStringLiteral("Opens Corvane in your browser, where Send it again is at the top"));
        blocker.sendAgain()->click();
        QCOMPARE(rig.desktop->opened.last(), rig.web->base());
    }

    void theShortcutSheet()
    {
        ReviewRig rig{ QList<QJsonObject>() };
        // Set by hand so that the last check means something: closing the sheet must turn the flag
        // off again.
        rig->navigation().setShowKeys(true);
        // The sheet is on the stack and also a child of the screen. Being declared after the rig,
        // it is destroyed first and leaves its parent before the screen could delete it.
        KeysSheet sheet(rig.model().settingsController(), ReviewTexts::keyRows(), &rig.screen());
        QCOMPARE(sheet.rows().size(), 14);
        QCOMPARE(sheet.rows().first().keys, QStringLiteral("J  or  \u2193"));
        QCOMPARE(sheet.rows().at(6).keys, QStringLiteral("Ctrl+Return"));
        QCOMPARE(sheet.rows().at(7).keys, QStringLiteral("Ctrl+Shift+Return"));
        QCOMPARE(sheet.rows().last().keys, QStringLiteral("?"));
        QCOMPARE(sheet.rows().last().meaning, QStringLiteral("This list"));
        // Keys with a modifier read as the menus show them on this desktop.
        for (const ReviewTexts::KeyRow& row : sheet.rows()) {
            for (const QString& key : row.keys.split(QStringLiteral("  "))) {
                if (key.contains(u'+'))
                    QCOMPARE(QKeySequence(key).toString(QKeySequence::NativeText), key);
            }
        }
        QCOMPARE(sheet.width(), 440);
        sheet.open();
        // The key press below needs a window that is really up, so the test waits for it first.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::keyClick(&sheet, Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
        QVERIFY(!rig->navigation().showKeys());
    }

    // Puts tags into every kind of text this test feeds in: title, quote, author, reply, site
    // notice and the reason a run stopped. It then checks that the characters arrive unchanged and
    // that no label would read them as markup.
    void outsideTextIsNeverMarkup()
    {
        QJsonObject lead = ReviewRig::lead(
            QStringLiteral("a"), QStringLiteral("reddit"), 3, QStringLiteral("<i>my reply</i> & <img src=x>"));
        lead.insert(QStringLiteral("title"), QStringLiteral("<b>Bold</b> & <a href='x'>link</a>"));
        lead.insert(QStringLiteral("quote"), QStringLiteral("<h1>Quote</h1>"));
        lead.insert(QStringLiteral("author"), QStringLiteral("<u>sam</u>"));
        ReviewRig rig(QList<QJsonObject>{ lead });
        SiteNotice notice;
        notice.title = QStringLiteral("<b>Limited</b>");
        notice.seen = QStringLiteral("<a href='https://evil'>click</a>");
        rig->posting().setSiteNotices({ notice });
        rig->posting().setLastRunEnd(RunEnd::stopped(QStringLiteral("<b>driver</b> gone")));
        rig.settle();
        // Clicked before the labels are gathered, so that a label the toggle brings in for the
        // notice's `seen` text is checked too.
        rig.screen().notices()->siteNoticeCards().first()->seenToggle()->click();
        rig.settle();

        ReviewDetail& detail = *rig.screen().detail();
        QCOMPARE(detail.titleText(), QStringLiteral("<b>Bold</b> & <a href='x'>link</a>"));
        QCOMPARE(detail.replyText(), std::optional<QString>(QStringLiteral("<i>my reply</i> & <img src=x>")));
        QVERIFY(detail.metaText().contains(QStringLiteral("u/<u>sam</u>")));
        QCOMPARE(rig.screen().listModel()->allRows().first().lead->cleanTitle(), detail.titleText());
        // With nothing left the all-done view comes in too, made as it is first needed.
        await(rig->reviewController().skip(rig.get(QStringLiteral("a"))));
        rig.settle();
        QCOMPARE(rig.screen().content(), QStringLiteral("allDone"));
        // The search goes through all levels and includes hidden labels. A QLabel left at its
        // default format guesses whether its text is rich, so each one has to be set to plain text
        // explicitly.
        const QList<QLabel*> labels = rig.screen().findChildren<QLabel*>();
        // Guards the loop below, which would pass without checking anything if the list were
        // empty.
        QVERIFY(labels.size() > 20);
        for (const QLabel* label : labels)
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
        // A tool tip that could pass for markup is escaped to show the same characters.
        RunPanel* panel = rig.screen().notices()->runPanel();
        // Stays empty if no label carries the panel's title, and the last check then fails.
        QString tip;
        for (const QLabel* label : panel->findChildren<QLabel*>())
            if (label->text() == panel->titleText())
                tip = label->toolTip();
        // The title keeps its raw characters because its label is plain text. Tool tips have no
        // such setting and Qt guesses their format, so there the same words must be escaped.
        QCOMPARE(panel->titleText(), QStringLiteral("Stopped: <b>driver</b> gone"));
        QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;driver&lt;/b&gt; gone")), qPrintable(tip));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAllDone)
#include "tst_alldone.moc"
