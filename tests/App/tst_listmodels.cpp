// The list adapters the screens read, checked by Qt's own model tester while the model changes.
#include "Model/ListModels.h"
#include "ModelRig.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Reads each id through index() and data(), the way a view does, so a comparison checks the row
// order and the role mapping together. A list with no rows gives an empty QStringList.
QStringList ids(const QAbstractListModel& list)
{
    QStringList found;
    for (int row = 0; row < list.rowCount(); ++row)
        found.append(list.index(row).data(LeadListModel::IdRole).toString());
    return found;
}

QStringList idsOf(const QList<Lead>& leads)
{
    QStringList found;
    for (const Lead& lead : leads)
        found.append(lead.id);
    return found;
}

} // namespace

// Runs one long scenario on a single model: sign in, filter, edit a draft, approve, sign out. The
// steps build on one another, so moving one changes what the later ones may expect.
class TestListModels : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void listsFollowTheModel()
    {
        ModelRig rig;
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p2"), QStringLiteral("Other")));
        // Leads a and b are new and c is sent, so both lead lists have something to show: a and b
        // for review, c among the sent ones.
        rig.account->addLead(FakeAccount::lead(QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("reddit"),
            QStringLiteral("new"), QStringLiteral("Draft a"), 5));
        rig.account->addLead(FakeAccount::lead(QStringLiteral("b"), QStringLiteral("p1"), QStringLiteral("hn"),
            QStringLiteral("new"), QStringLiteral("Draft b"), 2));
        rig.account->addLead(FakeAccount::lead(QStringLiteral("c"), QStringLiteral("p2"), QStringLiteral("reddit"),
            QStringLiteral("sent"), QStringLiteral("Draft c"), 4));
        AppModel& model = rig.make();

        LeadListModel* review = LeadListModel::reviewList(model, &model);
        LeadListModel* sent = LeadListModel::sentLeads(model, &model);
        ProductListModel* products = new ProductListModel(model, &model);
        SourceChipListModel* chips = new SourceChipListModel(model, &model);
        // The testers are attached while the lists are still empty, so they see the first fill as
        // well as the later changes. In QtTest mode a broken model rule fails the running test.
        QAbstractItemModelTester reviewTester(review, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester sentTester(sent, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester productTester(products, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester chipTester(chips, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(review->rowCount(), 0);

        // Made before the refresh, or the reset that fills the list would go uncounted.
        QSignalSpy resets(review, &QAbstractItemModel::modelReset);
        rig.signInAndRefresh();
        // One refresh changed many inputs; the list was worked out once.
        QTRY_COMPARE(ids(*review), (QStringList{ "a", "b" }));
        QCOMPARE(resets.size(), 1);
        QCOMPARE(ids(*sent), QStringList{ "c" });
        QCOMPARE(products->rowCount(), 2);
        QCOMPARE(products->index(1).data(ProductListModel::NameRole), QVariant(QStringLiteral("Other")));
        QCOMPARE(chips->rowCount(), 2);
        QCOMPARE(chips->index(0).data(SourceChipListModel::KeyRole), QVariant(QStringLiteral("reddit")));
        QCOMPARE(review->index(0).data(LeadListModel::SiteLabelRole), QVariant(QStringLiteral("Reddit")));
        QCOMPARE(review->index(1).data(LeadListModel::DraftRole), QVariant(QStringLiteral("Draft b")));
        QCOMPARE(review->roleNames().value(LeadListModel::ApprovedRole), QByteArray("approved"));

        model.review().setReviewSource(QStringLiteral("hn"));
        QTRY_COMPARE(ids(*review), QStringList{ "b" });
        // The source filter narrows the rows, not the chips: with hn chosen, reddit must still be
        // there to switch to.
        QCOMPARE(chips->rowCount(), 2);
        model.review().setReviewSource(std::nullopt);
        QTRY_COMPARE(ids(*review), (QStringList{ "a", "b" }));

        // A draft changed in place is a data change of its row, not a new list.
        resets.clear();
        QSignalSpy changed(review, &QAbstractItemModel::dataChanged);
        // lead() gives something to dereference and the edit is made on a copy. Nothing changes in
        // the model until replace() is called with it.
        Lead edited = *model.reviewController().lead(QStringLiteral("b"));
        edited.reply_draft = QStringLiteral("Better b");
        model.reviewController().replace(edited);
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(review->index(1).data(LeadListModel::DraftRole), QVariant(QStringLiteral("Better b")));

        await(model.reviewController().approve(
            *model.reviewController().lead(QStringLiteral("a")), QStringLiteral("app")));
        // Approving takes a out of review at once, although the lead has not been posted here.
        QTRY_COMPARE(ids(*review), QStringList{ "b" });
        // The adapter and the controller must name the same leads in the same order.
        QCOMPARE(idsOf(model.reviewController().reviewList()), ids(*review));

        model.signOut();
        QTRY_COMPARE(review->rowCount(), 0);
        // Not waited for separately: by the time the review list is empty, the products and sent
        // leads must be gone too.
        QCOMPARE(products->rowCount(), 0);
        QCOMPARE(sent->rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestListModels)
#include "tst_listmodels.moc"
