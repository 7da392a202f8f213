// The review screen as a whole: what it shows when, its order and counts, and the single keys.
#include "Model/FindState.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewSnapshot.h"
#include "Model/ReviewState.h"
#include "Review/ApprovalStore.h"
#include "ReviewRig.h"
#include "Views/ReviewScreen/AllDoneView.h"
#include "Views/ReviewScreen/LeadListView.h"
#include "Views/ReviewScreen/LeadRow.h"
#include "Views/ReviewScreen/NoticesArea.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/ReviewScreen/ReviewListModel.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/Widgets/EmptyState.h"

#include <QPlainTextEdit>
#include <QShortcut>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Three Reddit leads to review (fit 5, 4, 3), one approved HN lead and one X lead.
QList<QJsonObject> mixedLeads()
{
    return { ReviewRig::lead(QStringLiteral("r5"), QStringLiteral("reddit"), 5),
        ReviewRig::lead(QStringLiteral("r4"), QStringLiteral("reddit"), 4),
        ReviewRig::lead(QStringLiteral("r3"), QStringLiteral("reddit"), 3),
        ReviewRig::lead(QStringLiteral("h1"), QStringLiteral("hn"), 2),
        ReviewRig::lead(QStringLiteral("x1"), QStringLiteral("x"), 1) };
}

void approveOnServer(ReviewRig& rig, const QString& id)
{
    await(rig->reviewController().approve(rig.get(id), QStringLiteral("app")));
    rig.settle();
}

QString repeated(int count)
{
    return QString(count, u'a');
}

} // namespace

class TestReviewScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void loadingUntilTheFirstRefresh()
    {
        ReviewRig rig(QList<QJsonObject>(), false);
        QCOMPARE(rig.screen().content(), QStringLiteral("loading"));
        QCOMPARE(rig.screen().title(), QStringLiteral("Review"));
        rig.signInAndRefresh();
        rig.settle();
        QCOMPARE(rig.screen().content(), QStringLiteral("allDone"));
        QCOMPARE(rig.screen().subtitle(), QStringLiteral("You're caught up"));
        // Nothing to show: no notices and no divider.
        QVERIFY(rig.screen().notices()->isHidden());
        // Nothing is caught up while people are still being found for a product.
        rig->finding().setFindProgress(FindProgress{ QStringLiteral("Tiny CRM"), rig.clock->now() });
        rig.settle();
        QCOMPARE(rig.screen().subtitle(), QStringLiteral("Finding people for Tiny CRM\u2026"));
        rig->finding().setFindProgress(std::nullopt);
        rig.settle();
        QCOMPARE(rig.screen().subtitle(), QStringLiteral("You're caught up"));
    }

    void orderSubtitleAndSections()
    {
        ReviewRig rig(mixedLeads());
        approveOnServer(rig, QStringLiteral("h1"));
        QCOMPARE(rig.listIDs(),
            (QStringList{ QStringLiteral("r5"), QStringLiteral("r4"), QStringLiteral("r3"), QStringLiteral("x1"),
                QStringLiteral("h1") }));
        QCOMPARE(rig.screen().subtitle(), QStringLiteral("4 to review \u00B7 1 approved"));
        const auto& rows = rig.screen().listModel()->allRows();
        QCOMPARE(rows.at(4).kind, ReviewListModel::Kind::heading);
        QCOMPARE(rows.at(4).text, QStringLiteral("Approved \u00B7 1"));
        QVERIFY(rows.at(5).approved);
        QCOMPARE(rig->reviewQuery().snapshot().order,
            (QStringList{ QStringLiteral("r5"), QStringLiteral("r4"), QStringLiteral("r3"), QStringLiteral("x1"),
                QStringLiteral("h1") }));
        // Nothing focused: the first lead; a focus on a lead no longer listed falls back to it.
        QCOMPARE(rig.shownID(), QStringLiteral("r5"));
        rig->review().setFocusLeadID(QStringLiteral("gone"));
        QCOMPARE(rig.shownID(), QStringLiteral("r5"));

        rig->posting().setIsSending(true);
        rig.settle();
        QCOMPARE(rig.screen().subtitle(), QStringLiteral("Sending now"));
    }

    void emptyListLines_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("shown");
        QTest::newRow("skipped, none") << "skipped"
                                       << "Nothing skipped."
                                       << "Nothing skipped"
                                       << "";
        QTest::newRow("filters hide all") << "source"
                                          << "Nothing for these filters."
                                          << ""
                                          << "h1";
        QTest::newRow("peek with none left") << "peek"
                                             << "Nothing left to review."
                                             << ""
                                             << "h1";
    }

    void emptyListLines()
    {
        QFETCH(QString, setup);
        QFETCH(QString, line);
        QFETCH(QString, placeholder);
        QFETCH(QString, shown);
        const bool peek = setup == u"peek";
        ReviewRig rig(
            peek ? QList<QJsonObject>{ ReviewRig::lead(QStringLiteral("h1"), QStringLiteral("hn")) } : mixedLeads());
        approveOnServer(rig, QStringLiteral("h1"));
        if (setup == u"skipped")
            rig->review().setReviewShow(ReviewQueue::Show::skipped);
        else if (setup == u"source")
            rig->review().setReviewSource(QStringLiteral("youtube"));
        else
            rig->review().setPeekApproved(true);
        rig.settle();
        QCOMPARE(rig.screen().content(), QStringLiteral("list"));
        const auto& rows = rig.screen().listModel()->allRows();
        QCOMPARE(rows.first().kind, ReviewListModel::Kind::note);
        QCOMPARE(rows.first().text, line);
        QCOMPARE(rig.shownID(), shown);
        if (!placeholder.isEmpty()) {
            QCOMPARE(rig.screen().placeholder()->title(), placeholder);
            QCOMPARE(rig.screen().placeholder()->symbol(), QStringLiteral("tray"));
            QCOMPARE(rows.size(), 1);
        }
        if (setup == u"source")
            QCOMPARE(rig.screen().subtitle(), QStringLiteral("4 to review \u00B7 1 approved"));
    }

    // The list narrows beside the Claude panel: every row takes the height its title needs at
    // the new width, so a title that now wraps does not run into the row below.
    void rowsFollowTheListsWidth()
    {
        QList<QJsonObject> leads;
        for (int i = 0; i < 12; ++i) {
            QJsonObject lead = ReviewRig::lead(QStringLiteral("r%1").arg(i), QStringLiteral("reddit"), 5);
            lead.insert(QStringLiteral("title"),
                QStringLiteral("Looking for a tool that ") + QString(3 * i, u'w') + QStringLiteral(" helps"));
            leads.append(lead);
        }
        ReviewRig rig(leads);
        rig.screen().resize(1100, 900);
        rig.screen().show();
        rig.settle();
        LeadListView* list = rig.screen().list();
        const auto heights = [&] {
            QList<int> found;
            QRect above;
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                const QRect rect = list->visualRect(index);
                QStyleOptionViewItem option;
                option.initFrom(list);
                option.widget = list;
                option.rect = rect;
                const int wanted = list->itemDelegate()->sizeHint(option, index).height();
                if (rect.height() != wanted || (row > 0 && rect.top() <= above.bottom()))
                    return QList<int>();
                above = rect;
                found.append(rect.height());
            }
            return found;
        };
        const QList<int> wide = heights();
        QVERIFY(!wide.isEmpty());
        rig->navigation().setShowClaudePanel(true);
        rig.settle();
        const QList<int> narrow = heights();
        QVERIFY(!narrow.isEmpty());
        QVERIFY(narrow != wide);
    }

    void nextAndPreviousWalkTheOrder()
    {
        ReviewRig rig(mixedLeads());
        approveOnServer(rig, QStringLiteral("h1"));
        QCOMPARE(rig.shownID(), QStringLiteral("r5"));
        rig.key(Qt::Key_K);
        QCOMPARE(rig.shownID(), QStringLiteral("r5"));
        for (const char* expected : { "r4", "r3", "x1", "h1", "h1" }) {
            rig.key(Qt::Key_J);
            QCOMPARE(rig.shownID(), QString::fromLatin1(expected));
        }
        rig.key(Qt::Key_K);
        QCOMPARE(rig.shownID(), QStringLiteral("x1"));
        // The arrows move the list's own selection, stepping over the heading.
        rig.screen().list()->setFocus();
        rig.key(Qt::Key_Down);
        QCOMPARE(rig->review().focusLeadID(), std::optional<QString>(QStringLiteral("h1")));
        rig.key(Qt::Key_Up);
        QCOMPARE(rig->review().focusLeadID(), std::optional<QString>(QStringLiteral("x1")));
    }

    void approveAndSkipByKeyMoveToTheNext()
    {
        ReviewRig rig(mixedLeads());
        rig->review().setFocusLeadID(QStringLiteral("r4"));
        rig.key(Qt::Key_A);
        QVERIFY(rig->approvals().isApproved(rig.get(QStringLiteral("r4"))));
        QCOMPARE(rig.shownID(), QStringLiteral("r3"));
        rig.key(Qt::Key_S);
        QVERIFY(ReviewQueue::isSkipped(rig.get(QStringLiteral("r3")), rig->review().localSkips()));
        QCOMPARE(rig.shownID(), QStringLiteral("h1"));
        rig.key(Qt::Key_U);
        QVERIFY(!ReviewQueue::isSkipped(rig.get(QStringLiteral("r3")), rig->review().localSkips()));
        QCOMPARE(rig->review().focusLeadID(), std::optional<QString>(QStringLiteral("r3")));
        rig.key(Qt::Key_E);
        QCOMPARE(rig->review().editingLeadID(), std::optional<QString>(QStringLiteral("r3")));
        QVERIFY(!rig.screen().keysEnabled());
        rig->review().setEditingLeadID(std::nullopt);
        rig.key(Qt::Key_Question, Qt::ShiftModifier);
        QVERIFY(rig->navigation().showKeys());
    }

    void keysOnApprovedOrSkippedLeadsDoNothing()
    {
        ReviewRig rig(mixedLeads());
        approveOnServer(rig, QStringLiteral("h1"));
        rig->review().setFocusLeadID(QStringLiteral("h1"));
        rig.settle();
        for (int key : { int(Qt::Key_A), int(Qt::Key_S), int(Qt::Key_E) })
            rig.key(key);
        QVERIFY(rig->approvals().isApproved(rig.get(QStringLiteral("h1"))));
        QVERIFY(!rig->review().editingLeadID());
        QCOMPARE(rig->review().focusLeadID(), std::optional<QString>(QStringLiteral("h1")));

        await(rig->reviewController().skip(rig.get(QStringLiteral("r3"))));
        rig->review().setReviewShow(ReviewQueue::Show::skipped);
        rig.settle();
        QCOMPARE(rig.shownID(), QStringLiteral("r3"));
        for (int key : { int(Qt::Key_A), int(Qt::Key_S), int(Qt::Key_E) })
            rig.key(key);
        QVERIFY(!rig->review().editingLeadID());
        QVERIFY(ReviewQueue::isSkipped(rig.get(QStringLiteral("r3")), rig->review().localSkips()));
    }

    void keysAreOffWhileSomethingElseHasTheUser_data()
    {
        QTest::addColumn<QString>("state");
        for (const char* state :
            { "editing", "find", "keys", "browserQuestion", "addProduct", "otherScreen", "allDone" })
            QTest::newRow(state) << QString::fromLatin1(state);
    }

    void keysAreOffWhileSomethingElseHasTheUser()
    {
        QFETCH(QString, state);
        ReviewRig rig(state == u"allDone" ? QList<QJsonObject>() : mixedLeads());
        if (state == u"editing")
            rig->review().setEditingLeadID(QStringLiteral("r5"));
        else if (state == u"find")
            rig->finding().setShowFind(true);
        else if (state == u"keys")
            rig->navigation().setShowKeys(true);
        else if (state == u"browserQuestion")
            rig->posting().setShowBrowserQuestion(true);
        else if (state == u"addProduct")
            rig->finding().setShowAddProduct(true);
        else if (state == u"otherScreen")
            rig->navigation().setScreen(Screen::sent);
        rig.settle();
        QVERIFY(!rig.screen().keysEnabled());
        for (int key : { int(Qt::Key_J), int(Qt::Key_A), int(Qt::Key_S), int(Qt::Key_U) })
            rig.key(key);
        if (state != u"allDone") {
            QVERIFY(!rig->approvals().isApproved(rig.get(QStringLiteral("r5"))));
            QVERIFY(rig->review().localSkips().isEmpty());
            QCOMPARE(rig->review().focusLeadID(), std::optional<QString>());
        }
        QVERIFY(rig->reviewController().undoStack().isEmpty());
        QCOMPARE(rig->notices().toast(), std::optional<QString>());
    }

    void theSnapshotAgreesWithTheModel_data()
    {
        QTest::addColumn<QString>("filter");
        for (const char* filter : { "none", "product", "source", "today", "skipped", "peek" })
            QTest::newRow(filter) << QString::fromLatin1(filter);
    }

    // The screen works its lists out in one pass without copies; they must be the model's.
    void theSnapshotAgreesWithTheModel()
    {
        QFETCH(QString, filter);
        ReviewRig rig([](FakeAccount& account) {
            account.addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
            account.addProduct(FakeAccount::product(QStringLiteral("p2"), QStringLiteral("Second")));
            const double now = double(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
            const char* const sources[] = { "reddit", "hn", "x", "youtube" };
            const char* const statuses[] = { "new", "drafted", "approved", "skipped", "sent", "new" };
            for (int i = 0; i < 24; ++i) {
                QJsonObject lead = FakeAccount::lead(QStringLiteral("l%1").arg(i),
                    i % 3 ? QStringLiteral("p1") : QStringLiteral("p2"), QString::fromLatin1(sources[i % 4]),
                    QString::fromLatin1(statuses[i % 6]), i % 7 == 0 ? QString() : QStringLiteral("Reply %1").arg(i),
                    i % 5, now - i * 1'800'000.0);
                account.addLead(lead);
            }
        });
        for (const char* id : { "l1", "l7", "l13" })
            await(rig->reviewController().approve(rig.get(QString::fromLatin1(id)), QStringLiteral("app")));
        await(rig->reviewController().skip(rig.get(QStringLiteral("l4"))));
        if (filter == u"product")
            rig->review().setProductFilter(QStringLiteral("p1"));
        else if (filter == u"source")
            rig->review().setReviewSource(QStringLiteral("hn"));
        else if (filter == u"today")
            rig->review().setReviewDay(ReviewQueue::Day::today);
        else if (filter == u"skipped")
            rig->review().setReviewShow(ReviewQueue::Show::skipped);
        else if (filter == u"peek")
            rig->review().setPeekApproved(true);
        rig.settle();
        const ReviewSnapshot& shot = rig->reviewQuery().snapshot();
        QStringList list;
        for (const Lead* lead : shot.list)
            list.append(lead->id);
        QStringList expected;
        for (const Lead& lead : rig->reviewQuery().reviewList())
            expected.append(lead.id);
        QCOMPARE(list, expected);
        QVERIFY(!list.isEmpty());
        QCOMPARE(shot.waitingAll, rig->reviewQuery().reviewWaitingAll());
        QCOMPARE(shot.sendable, int(rig->reviewQuery().reviewSendable().size()));
        QStringList approved;
        for (const Lead& lead :
            ReviewQueue::approved(rig->reviewQuery().allLeads(), rig->review().productFilter(), rig->approvals()))
            approved.append(lead.id);
        QCOMPARE(shot.approvedCount, int(approved.size()));
        if (filter != u"skipped")
            QCOMPARE(shot.order.mid(list.size()), approved);
        QCOMPARE(rig.listIDs(), shot.order);
    }

    void anotherLeadStartsAfresh()
    {
        ReviewRig rig(mixedLeads());
        rig.key(Qt::Key_E);
        rig.screen().detail()->editor()->setPlainText(QStringLiteral("Half typed"));
        rig.key(Qt::Key_Escape);
        rig.key(Qt::Key_J);
        QCOMPARE(rig.shownID(), QStringLiteral("r4"));
        QCOMPARE(rig.screen().detail()->draft(), QString());
        rig.key(Qt::Key_K);
        rig.key(Qt::Key_E);
        QCOMPARE(rig.screen().detail()->draft(), rig.get(QStringLiteral("r5")).reply_draft.value());
    }

    // The line under each lead's title: where it was found, for which product when several are
    // listed together, and how long ago it was posted there (or, lacking that, found). The rig's
    // clock reads 09:00 on 10 March 2026.
    void leadRowSourceLine_data()
    {
        QTest::addColumn<QString>("source"); // empty: the lead has none
        QTest::addColumn<QUrl>("url"); // empty: the service's own address for the source, if any
        // "one"; "two" listed together; "two, one picked"; "two, the lead's product not listed"
        QTest::addColumn<QString>("products");
        QTest::addColumn<int>("postedAgo"); // seconds before now; -1: no time
        QTest::addColumn<int>("foundAgo");
        QTest::addColumn<QString>("line");
        const int minute = 60;
        const int hour = 60 * minute;
        const int day = 24 * hour;
        const QUrl own;
        QTest::newRow("Reddit") << "reddit" << own << "one" << -1 << 5 * minute << "Reddit \u00B7 5 min ago";
        QTest::newRow("X") << "x" << own << "one" << -1 << 5 * minute << "X \u00B7 5 min ago";
        QTest::newRow("twitter is X") << "twitter" << own << "one" << -1 << 5 * minute << "X \u00B7 5 min ago";
        QTest::newRow("Hacker News") << "hn" << own << "one" << -1 << 5 * minute << "Hacker News \u00B7 5 min ago";
        QTest::newRow("YouTube") << "youtube" << own << "one" << -1 << 5 * minute << "YouTube \u00B7 5 min ago";
        QTest::newRow("LinkedIn") << "LinkedIn" << own << "one" << -1 << 5 * minute << "LinkedIn \u00B7 5 min ago";
        QTest::newRow("Instagram") << "instagram" << own << "one" << -1 << 5 * minute << "Instagram \u00B7 5 min ago";
        QTest::newRow("local business") << "maps" << own << "one" << -1 << 5 * minute
                                        << "Local business \u00B7 5 min ago";
        QTest::newRow("a source of its own")
            << "indie hackers" << own << "one" << -1 << 5 * minute << "Indie Hackers \u00B7 5 min ago";
        QTest::newRow("no source: the address says")
            << "" << QUrl(QStringLiteral("https://old.reddit.com/r/SaaS/comments/1/")) << "one" << -1 << 5 * minute
            << "Reddit \u00B7 5 min ago";
        QTest::newRow("web: the address says") << "web" << QUrl(QStringLiteral("https://youtu.be/abc")) << "one" << -1
                                               << 5 * minute << "YouTube \u00B7 5 min ago";
        QTest::newRow("forums anywhere else") << "forums" << QUrl(QStringLiteral("https://forum.example.com/t/1"))
                                              << "one" << -1 << 5 * minute << "Forums and web \u00B7 5 min ago";
        QTest::newRow("posted, not when found")
            << "reddit" << own << "one" << 2 * hour << 3 * day << "Reddit \u00B7 2 h ago";
        QTest::newRow("posted under a minute ago")
            << "reddit" << own << "one" << 30 << 3 * day << "Reddit \u00B7 just now";
        QTest::newRow("no time") << "reddit" << own << "one" << -1 << -1 << "Reddit";
        QTest::newRow("two products") << "reddit" << own << "two" << -1 << 5 * minute
                                      << "Reddit \u00B7 Tiny CRM \u00B7 5 min ago";
        QTest::newRow("two products, no time") << "hn" << own << "two" << -1 << -1 << "Hacker News \u00B7 Tiny CRM";
        QTest::newRow("two products, one picked")
            << "reddit" << own << "two, one picked" << -1 << 5 * minute << "Reddit \u00B7 5 min ago";
        QTest::newRow("two products, the lead's not listed")
            << "reddit" << own << "two, the lead's not listed" << -1 << 5 * minute << "Reddit \u00B7 5 min ago";
    }

    void leadRowSourceLine()
    {
        QFETCH(QString, source);
        QFETCH(QUrl, url);
        QFETCH(QString, products);
        QFETCH(int, postedAgo);
        QFETCH(int, foundAgo);
        const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
        const auto at = [&](int ago) { return double(now.addSecs(-ago).toMSecsSinceEpoch()); };
        ReviewRig rig([&](FakeAccount& account) {
            account.addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
            if (products != u"one")
                account.addProduct(FakeAccount::product(QStringLiteral("p2"), QStringLiteral("Inbox Zero")));
            QJsonObject lead = ReviewRig::lead(QStringLiteral("l1"), source);
            if (source.isEmpty())
                lead.remove(QStringLiteral("source"));
            if (!url.isEmpty())
                lead.insert(QStringLiteral("url"), url.toString());
            lead.remove(QStringLiteral("created_at"));
            if (postedAgo >= 0)
                lead.insert(QStringLiteral("posted_at"), at(postedAgo));
            if (foundAgo >= 0)
                lead.insert(QStringLiteral("created_at"), at(foundAgo));
            account.addLead(lead);
        });
        QCOMPARE(rig.clock->now(), now);
        if (products == u"two, one picked")
            rig->review().setProductFilter(QStringLiteral("p1"));
        Lead lead = rig.get(QStringLiteral("l1"));
        // A lead of a product the account no longer lists.
        if (products == u"two, the lead's not listed")
            lead.product_id = QStringLiteral("p9");
        QTEST(LeadRow::sourceLine(rig->review(), rig->services(), rig->reviewQuery(), lead), "line");
    }

    void xWeighsItsReplies_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("approves");
        QTest::newRow("x 280") << "x" << 280 << true;
        QTest::newRow("x 281") << "x" << 281 << false;
        QTest::newRow("reddit 281") << "reddit" << 281 << true;
    }

    void xWeighsItsReplies()
    {
        QFETCH(QString, source);
        QFETCH(int, length);
        QFETCH(bool, approves);
        ReviewRig rig({ ReviewRig::lead(QStringLiteral("l1"), source, 3, repeated(length)),
            ReviewRig::lead(QStringLiteral("l2"), QStringLiteral("reddit"), 1) });
        QCOMPARE(rig.shownID(), QStringLiteral("l1"));
        QCOMPARE(rig.screen().detail()->shownRuleMessages().contains(
                     QStringLiteral("281 characters: X allows 280. Shorten it before approving.")),
            !approves);
        rig.key(Qt::Key_A);
        QCOMPARE(rig->approvals().isApproved(rig.get(QStringLiteral("l1"))), approves);
        QCOMPARE(rig.shownID(), approves ? QStringLiteral("l2") : QStringLiteral("l1"));
    }
};

QTEST_MAIN(TestReviewScreen)
#include "tst_reviewscreen.moc"
