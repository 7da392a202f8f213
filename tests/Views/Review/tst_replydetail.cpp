// The reply detail: its header, the reply and its editor, the rule messages, the action bar in
// each of its states, and the More menu.
#include "Core/Clock.h"
#include "Model/ModelStores.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/ReviewState.h"
#include "Review/ApprovalStore.h"
#include "ReviewRig.h"
#include "Views/ReviewScreen/ReviewActionBar.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/ReviewScreen/SendButton.h"
#include "Views/ScreenParts.h"
#include "Views/Sheets/QuestionSheet.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/SystemColors.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/Spinner.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

using namespace corvane;
using namespace corvane::test;

namespace {

QList<QJsonObject> threeLeads()
{
    return { ReviewRig::lead(QStringLiteral("a"), QStringLiteral("reddit"), 5),
        ReviewRig::lead(QStringLiteral("b"), QStringLiteral("hn"), 4),
        ReviewRig::lead(QStringLiteral("x"), QStringLiteral("x"), 3, QStringLiteral("Short reply for X.")) };
}

ReviewDetail& detail(ReviewRig& rig)
{
    rig.settle();
    return *rig.screen().detail();
}

// The pane as it is this moment, with requests still open.
ReviewDetail& now(ReviewRig& rig)
{
    return *rig.screen().detail();
}

QAbstractButton* barButton(ReviewRig& rig, const QString& title)
{
    return detail(rig).actionBar()->button(title);
}

void click(ReviewRig& rig, const QString& title)
{
    QAbstractButton* button = barButton(rig, title);
    QVERIFY2(button, qPrintable(title));
    button->click();
    rig.settle();
}

QJsonObject lastPatch(ReviewRig& rig, const QString& id)
{
    const QList<FakeRequest> patches = rig.requests("PATCH", QStringLiteral("api/leads/") + id);
    return patches.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(patches.last().body).object();
}

} // namespace

class TestReplyDetail : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void metaLine_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("author");
        QTest::addColumn<int>("postedMinutesAgo");
        QTest::addColumn<int>("createdMinutesAgo");
        QTest::addColumn<QString>("meta");
        QTest::newRow("reddit with prefix")
            << "reddit"
            << "u/sam" << 5 << 90 << "Reddit \u00B7 r/SaaS \u00B7 u/sam \u00B7 5 min ago";
        QTest::newRow("reddit without") << "reddit"
                                        << "sam" << -1 << 90 << "Reddit \u00B7 r/SaaS \u00B7 u/sam \u00B7 1 h ago";
        QTest::newRow("x with @") << "x"
                                  << "@jo" << -1 << -1 << "X \u00B7 @jo";
        QTest::newRow("x without") << "x"
                                   << "jo" << 0 << -1 << "X \u00B7 @jo \u00B7 just now";
        QTest::newRow("hn unchanged") << "hn"
                                      << "pg" << -1 << -1 << "Hacker News \u00B7 pg";
        QTest::newRow("empty author") << "hn"
                                      << "" << -1 << -1 << "Hacker News";
    }

    void metaLine()
    {
        QFETCH(QString, source);
        QFETCH(QString, author);
        QFETCH(int, postedMinutesAgo);
        QFETCH(int, createdMinutesAgo);
        QFETCH(QString, meta);
        ReviewRig rig{ QList<QJsonObject>() };
        const double now = double(rig.clock->now().toMSecsSinceEpoch());
        QJsonObject json = ReviewRig::lead(QStringLiteral("m"), source);
        json.insert(QStringLiteral("author"), author);
        json.remove(QStringLiteral("created_at"));
        if (postedMinutesAgo >= 0)
            json.insert(QStringLiteral("posted_at"), now - postedMinutesAgo * 60'000.0);
        if (createdMinutesAgo >= 0)
            json.insert(QStringLiteral("created_at"), now - createdMinutesAgo * 60'000.0);
        QCOMPARE(ReviewDetail::meta(rig.model().services(), Lead::fromJson(json)), meta);
    }

    void pagerQuoteAndLink()
    {
        QList<QJsonObject> leads = threeLeads();
        leads[0].insert(QStringLiteral("quote"), QStringLiteral("  \n  "));
        leads[1].insert(QStringLiteral("quote"), QStringLiteral("  Which CRM do you use?\n"));
        leads[1].insert(QStringLiteral("url"), QStringLiteral("ftp://example.com/thread"));
        ReviewRig rig(leads);
        QCOMPARE(detail(rig).positionText(), QStringLiteral("1 of 3"));
        QVERIFY(!detail(rig).previousButton()->isEnabled());
        QVERIFY(detail(rig).nextButton()->isEnabled());
        QCOMPARE(detail(rig).quoteText(), std::optional<QString>());
        QVERIFY(!detail(rig).openPostLink()->isHidden());
        detail(rig).openPostLink()->click();
        QCOMPARE(rig.desktop->opened.last(), QUrl(QStringLiteral("https://www.reddit.com/r/SaaS/comments/a/")));

        detail(rig).nextButton()->click();
        QCOMPARE(rig.shownID(), QStringLiteral("b"));
        QCOMPARE(detail(rig).quoteText(), std::optional<QString>(QStringLiteral("Which CRM do you use?")));
        QVERIFY(detail(rig).openPostLink()->isHidden());
        detail(rig).nextButton()->click();
        QCOMPARE(detail(rig).positionText(), QStringLiteral("3 of 3"));
        QVERIFY(!detail(rig).nextButton()->isEnabled());
        QVERIFY(detail(rig).previousButton()->isEnabled());
        detail(rig).previousButton()->click();
        QCOMPARE(rig.shownID(), QStringLiteral("b"));
    }

    void aLeadOutsideTheOrderCountsAsTheFirst()
    {
        ReviewRig rig(threeLeads());
        const ScreenParts parts = ScreenParts::of(rig.model());
        ReviewDetail pane(parts, rig.get(QStringLiteral("b")), { QStringLiteral("a"), QStringLiteral("x") }, {});
        QCOMPARE(pane.positionText(), QStringLiteral("1 of 2"));
        QVERIFY(!pane.previousButton()->isEnabled());
        pane.nextButton()->click();
        QCOMPARE(rig->review().focusLeadID(), std::optional<QString>(QStringLiteral("a")));
        ReviewDetail single(parts, rig.get(QStringLiteral("b")), { QStringLiteral("b") }, {});
        QVERIFY(!single.previousButton()->isEnabled());
        QVERIFY(!single.nextButton()->isEnabled());
    }

    void editingAnXReply()
    {
        ReviewRig rig(threeLeads());
        rig->review().setFocusLeadID(QStringLiteral("x"));
        click(rig, QStringLiteral("Edit"));
        QCOMPARE(rig->review().editingLeadID(), std::optional<QString>(QStringLiteral("x")));
        QPlainTextEdit* editor = detail(rig).editor();
        QCOMPARE(editor->toPlainText(), QStringLiteral("Short reply for X."));
        QCOMPARE(detail(rig).replyText(), std::optional<QString>());
        QCOMPARE(detail(rig).counterText(), std::optional<QString>(QStringLiteral("18/280")));
        QCOMPARE(detail(rig).actionBar()->notes(),
            QStringList{ QStringLiteral("Ctrl+\u21A9 approve \u00B7 esc stop editing") });

        editor->setPlainText(QString(280, u'a'));
        QCOMPARE(detail(rig).counterText(), std::optional<QString>(QStringLiteral("280/280")));
        QCOMPARE(detail(rig).counterColor(), QColor(systemColor(SystemColor::secondaryLabel)));
        QVERIFY(barButton(rig, QStringLiteral("Approve"))->isEnabled());
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_B);
        QCOMPARE(detail(rig).counterText(), std::optional<QString>(QStringLiteral("281/280")));
        QCOMPARE(detail(rig).counterColor(), Brand::bad());
        QVERIFY(!barButton(rig, QStringLiteral("Approve"))->isEnabled());
        QVERIFY(barButton(rig, QStringLiteral("Save"))->isEnabled());

        editor->setPlainText(QStringLiteral(" \n\t "));
        QVERIFY(!barButton(rig, QStringLiteral("Save"))->isEnabled());
        QVERIFY(!barButton(rig, QStringLiteral("Approve"))->isEnabled());

        // Escape drops the edit.
        rig.key(Qt::Key_Escape);
        QCOMPARE(rig->review().editingLeadID(), std::optional<QString>());
        QCOMPARE(detail(rig).replyText(), std::optional<QString>(QStringLiteral("Short reply for X.")));
        QVERIFY(rig.requests("PATCH", QStringLiteral("api/leads/x")).isEmpty());
    }

    void saveKeepsTheLeadAndCtrlReturnApprovesAndMovesOn()
    {
        ReviewRig rig(threeLeads());
        rig->review().setEditingLeadID(QStringLiteral("a"));
        detail(rig).editor()->setPlainText(QStringLiteral("A better reply."));
        click(rig, QStringLiteral("Save"));
        QCOMPARE(lastPatch(rig, QStringLiteral("a")).value(QStringLiteral("reply_draft")).toString(),
            QStringLiteral("A better reply."));
        QCOMPARE(rig->review().editingLeadID(), std::optional<QString>());
        QCOMPARE(rig.shownID(), QStringLiteral("a"));
        QCOMPARE(detail(rig).replyText(), std::optional<QString>(QStringLiteral("A better reply.")));
        QCOMPARE(rig->notices().toast(), std::optional<QString>(QStringLiteral("Saved.")));

        rig.key(Qt::Key_E);
        detail(rig).editor()->setPlainText(QStringLiteral("The best reply."));
        detail(rig).editor()->setFocus();
        rig.key(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(rig.get(QStringLiteral("a")).reply_draft, std::optional<QString>(QStringLiteral("The best reply.")));
        QVERIFY(rig->stores().approvals().isApproved(rig.get(QStringLiteral("a"))));
        QCOMPARE(rig->review().editingLeadID(), std::optional<QString>());
        QCOMPARE(rig.shownID(), QStringLiteral("b"));
        // Nothing was sent: the Send button gives Ctrl+Return to the editor while it is open.
        QVERIFY(rig.actions->sends.isEmpty());
    }

    void aSaveInFlightHoldsBothButtonsUntilItEnds()
    {
        ReviewRig rig(threeLeads());
        rig.web->script("PATCH", QStringLiteral("api/leads/a"),
            FakeAnswer::json(R"({"error":"server","message":"down"})", 500).delayed(150));
        rig->review().setEditingLeadID(QStringLiteral("a"));
        detail(rig).editor()->setPlainText(QStringLiteral("A better reply."));
        barButton(rig, QStringLiteral("Save"))->click();
        QVERIFY(now(rig).saving());
        QAbstractButton* save = now(rig).actionBar()->button(QStringLiteral("Saving\u2026"));
        QVERIFY(save && !save->isEnabled());
        QVERIFY(!now(rig).actionBar()->button(QStringLiteral("Approve"))->isEnabled());
        QTRY_VERIFY(!now(rig).saving());
        // The save failed: the editor stays open with the text, and both buttons work again.
        QCOMPARE(rig->review().editingLeadID(), std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(detail(rig).draft(), QStringLiteral("A better reply."));
        QVERIFY(barButton(rig, QStringLiteral("Save"))->isEnabled());
        QVERIFY(barButton(rig, QStringLiteral("Approve"))->isEnabled());
        QVERIFY(rig->notices().toastIsError());
    }

    // The editor's end and the move on belong to the model: a save answered after its pane went
    // still closes the editor and moves on.
    void aSaveEndsAfterItsPaneWent()
    {
        ReviewRig rig(threeLeads());
        rig->review().setEditingLeadID(QStringLiteral("a"));
        bool movedOn = false;
        auto* pane = new ReviewDetail(ScreenParts::of(rig.model()), rig.get(QStringLiteral("a")),
            { QStringLiteral("a"), QStringLiteral("b") }, [&movedOn] { movedOn = true; });
        pane->editor()->setPlainText(QStringLiteral("A better reply."));
        rig.web->hold("PATCH", QStringLiteral("api/leads/a"));
        pane->save(true);
        QTRY_VERIFY(rig.web->heldCount() > 0);
        delete pane;
        rig.web->stopHolding();
        QTRY_COMPARE(rig->review().editingLeadID(), std::optional<QString>());
        QVERIFY(movedOn);
        QCOMPARE(rig.get(QStringLiteral("a")).reply_draft, std::optional<QString>(QStringLiteral("A better reply.")));
    }

    void actionBarStates()
    {
        ReviewRig rig(threeLeads());
        QCOMPARE(detail(rig).actionBar()->state(), ReviewActionBar::State::toReview);
        QCOMPARE(detail(rig).actionBar()->buttonTitles(),
            (QStringList{ QStringLiteral("Skip"), QStringLiteral("Edit"), QStringLiteral("Approve & Next") }));
        QCOMPARE(barButton(rig, QStringLiteral("Approve & Next"))->toolTip(),
            QStringLiteral("Approve this reply and go to the next one (A)"));

        click(rig, QStringLiteral("Approve & Next"));
        QVERIFY(rig->stores().approvals().isApproved(rig.get(QStringLiteral("a"))));
        QCOMPARE(rig.shownID(), QStringLiteral("b"));
        rig->review().setFocusLeadID(QStringLiteral("a"));
        QCOMPARE(detail(rig).actionBar()->state(), ReviewActionBar::State::approved);
        QCOMPARE(detail(rig).actionBar()->notes(),
            QStringList{ QStringLiteral("Approved \u00B7 posts with the next Send") });
        QCOMPARE(detail(rig).actionBar()->buttonTitles(),
            (QStringList{ QStringLiteral("Move Back"), QStringLiteral("Send 1 Approved") }));
        QVERIFY(!detail(rig).actionBar()->sendButton()->shortcutAction());
        rig->posting().setIsSending(true);
        QVERIFY(!barButton(rig, QStringLiteral("Move Back"))->isEnabled());
        rig->posting().setIsSending(false);
        click(rig, QStringLiteral("Move Back"));
        QVERIFY(!rig->stores().approvals().isApproved(rig.get(QStringLiteral("a"))));
        QCOMPARE(rig.shownID(), QStringLiteral("a"));

        // X is posted by hand while practice mode is off.
        await(rig->reviewController().approve(rig.get(QStringLiteral("x")), QStringLiteral("app")));
        rig->review().setFocusLeadID(QStringLiteral("x"));
        QCOMPARE(detail(rig).actionBar()->notes(),
            QStringList{ QStringLiteral("Approved \u00B7 copy it and post it yourself") });
        QCOMPARE(detail(rig).actionBar()->buttonTitles(),
            (QStringList{
                QStringLiteral("Move Back"), QStringLiteral("I Posted It"), QStringLiteral("Copy & Open Thread") }));
        QVERIFY(detail(rig).shownRuleMessages().contains(
            QStringLiteral("You'll post this one yourself: approve it, then copy it.")));
        click(rig, QStringLiteral("I Posted It"));
        QCOMPARE(lastPatch(rig, QStringLiteral("x")),
            (QJsonObject{ { QStringLiteral("status"), QStringLiteral("sent") },
                { QStringLiteral("posted_via"), QStringLiteral("manual") } }));

        // Skipped: only the way back.
        await(rig->reviewController().skip(rig.get(QStringLiteral("b"))));
        rig->review().setReviewShow(ReviewQueue::Show::skipped);
        QCOMPARE(detail(rig).actionBar()->state(), ReviewActionBar::State::skipped);
        QCOMPARE(detail(rig).actionBar()->notes(),
            QStringList{ QStringLiteral("Skipped. It stays here until you move it back.") });
        click(rig, QStringLiteral("Move Back to Review"));
        QVERIFY(!ReviewQueue::isSkipped(rig.get(QStringLiteral("b")), rig->review().localSkips()));
    }

    // In a narrow pane (the Claude panel open beside it) the bar's line wraps and its buttons keep
    // their room: none is cut or pushed out of sight, "Rewrite for Me…" included.
    void theBarsButtonsStayInANarrowPane_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("to review") << false;
        QTest::newRow("editing") << true;
    }

    void theBarsButtonsStayInANarrowPane()
    {
        QFETCH(bool, editing);
        ReviewRig rig(threeLeads());
        rig.screen().resize(800, 720);
        if (editing)
            rig->review().setEditingLeadID(QStringLiteral("a"));
        rig.settle();
        ReviewDetail* detail = rig.screen().detail();
        const QRect pane(detail->viewport()->mapTo(&rig.screen(), QPoint(0, 0)), detail->viewport()->size());
        const QList<QAbstractButton*> buttons = detail->actionBar()->findChildren<QAbstractButton*>();
        QVERIFY(buttons.size() >= (editing ? 4 : 3));
        for (QAbstractButton* button : buttons) {
            if (!button->isVisible())
                continue;
            const QRect shown(button->mapTo(&rig.screen(), QPoint(0, 0)), button->size());
            QVERIFY2(pane.contains(shown), qPrintable(button->text()));
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
    }

    void tooLongAndChangedWordsAreSaid()
    {
        QList<QJsonObject> leads = threeLeads();
        leads[2] = ReviewRig::lead(QStringLiteral("x"), QStringLiteral("x"), 6, QString(281, u'z'));
        ReviewRig rig(leads);
        QCOMPARE(rig.shownID(), QStringLiteral("x"));
        QCOMPARE(detail(rig).shownRuleMessages(),
            (QStringList{ QStringLiteral("You'll post this one yourself: approve it, then copy it."),
                QStringLiteral("281 characters: X allows 280. Shorten it before approving.") }));
        QVERIFY(!barButton(rig, QStringLiteral("Approve & Next"))->isEnabled());

        // Approved here, then the words changed on the service.
        await(rig->reviewController().approve(rig.get(QStringLiteral("a")), QStringLiteral("app")));
        rig.account->changeLead(QStringLiteral("a"), { { QStringLiteral("reply_draft"), QStringLiteral("Changed.") } });
        await(rig->reviewSync().refresh());
        rig->review().setFocusLeadID(QStringLiteral("a"));
        QVERIFY(detail(rig).shownRuleMessages().contains(
            QStringLiteral("The words changed after you approved them. Approve the new text to post it.")));
    }

    // The "…" button sits at the window's right edge: its menu opens leftward, inside the window
    // and on the screen, not hanging half out of it.
    void theMoreMenuOpensInsideTheWindow()
    {
        ReviewRig rig(threeLeads());
        ReviewScreen& window = rig.screen();
        const QRect screen = window.screen()->availableGeometry();
        window.setGeometry(screen.left() + 20, screen.top() + 20, 760, 520);
        rig.settle();
        QMenu* menu = detail(rig).moreMenu();
        auto* button = qobject_cast<QToolButton*>(menu->parentWidget());
        QVERIFY(button);
        button->click();
        QTRY_VERIFY(menu->isVisible());
        const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
        QVERIFY2(area.contains(menu->geometry()),
            qPrintable(QStringLiteral("menu %1,%2 %3x%4 outside the window")
                           .arg(menu->x())
                           .arg(menu->y())
                           .arg(menu->width())
                           .arg(menu->height())));
        QVERIFY(screen.contains(menu->geometry()));
        menu->close();
    }

    void moreMenu()
    {
        ReviewRig rig(threeLeads());
        rig.services.clipboard = nullptr;
        QMenu* menu = detail(rig).moreMenu();
        QStringList titles;
        for (QAction* action : menu->actions())
            titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(titles,
            (QStringList{ QStringLiteral("Rewrite with AI\u2026"), QStringLiteral("Copy Reply and Open Thread"),
                QStringLiteral("-"), QStringLiteral("I Posted It Myself"),
                QStringLiteral("Not a Fit (Hide This Person)") }));
        QVERIFY(menu->actions().at(0)->isEnabled());
        menu->actions().at(4)->trigger();
        rig.settle();
        QCOMPARE(lastPatch(rig, QStringLiteral("a")).value(QStringLiteral("status")).toString(),
            QStringLiteral("opted_out"));

        rig->review().setFocusLeadID(QStringLiteral("b"));
        await(rig->reviewController().approve(rig.get(QStringLiteral("b")), QStringLiteral("app")));
        rig.settle();
        QVERIFY(!detail(rig).moreMenu()->actions().at(0)->isEnabled());
        // The menu moves nothing by itself.
        detail(rig).moreMenu()->actions().at(3)->trigger();
        rig.settle();
        QCOMPARE(lastPatch(rig, QStringLiteral("b")),
            (QJsonObject{ { QStringLiteral("status"), QStringLiteral("sent") },
                { QStringLiteral("posted_via"), QStringLiteral("manual") } }));
    }

    void rewriteAsksThenRedrafts()
    {
        ReviewRig rig(threeLeads());
        rig->review().setEditingLeadID(QStringLiteral("a"));
        click(rig, QStringLiteral("Rewrite for Me\u2026"));
        QuestionSheet* question = detail(rig).rewriteQuestion();
        QVERIFY(question && question->isVisible());
        QCOMPARE(question->text(), QStringLiteral("Rewrite this reply?"));
        QAbstractButton* rewrite = nullptr;
        for (QAbstractButton* button : question->buttons())
            if (button->text() == QStringLiteral("Rewrite"))
                rewrite = button;
        QVERIFY(rewrite);
        rewrite->click();
        QVERIFY(now(rig).rewriting());
        QVERIFY(!now(rig).rewriteSpinner()->isHidden());
        QCOMPARE(rig->review().editingLeadID(), std::optional<QString>());
        QTRY_VERIFY(!now(rig).rewriting());
        QCOMPARE(detail(rig).replyText(),
            std::optional<QString>(QStringLiteral("Rewritten: Happy to help: we built a tool for exactly this.")));
        QVERIFY(detail(rig).rewriteSpinner()->isHidden());
    }
};

QTEST_MAIN(TestReplyDetail)
#include "tst_replydetail.moc"
