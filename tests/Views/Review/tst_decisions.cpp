// Which lead every decision on the review screen reaches, driven by keys and clicks in the real
// main window: approving, skipping, editing, moving back, the more menu, undo and the filters.
// After each road the test reads what matters for posting: which leads are approved and with
// which text (in the model, in the stored approvals and on the service), which can be sent, and
// which lead the screen shows next. Late answers of the service are held back and let go by the
// test, so "late" never depends on the clock.
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Model/AccountState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/ApprovalStore.h"
#include "Review/ReviewQueue.h"
#include "ReviewRig.h"
#include "Sender/RunJournal.h"
#include "Views/ReviewScreen/AllDoneView.h"
#include "Views/ReviewScreen/FilterBar.h"
#include "Views/ReviewScreen/LeadListView.h"
#include "Views/ReviewScreen/ReviewActionBar.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/ReviewScreen/ReviewListModel.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/Sheets/QuestionSheet.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/ProductSwitcher.h"
#include "Views/Shell/Screens.h"
#include "Views/Shell/Shell.h"
#include "Views/Shell/Sidebar.h"
#include "Views/Shell/ToastView.h"
#include "Views/Widgets/LinkButton.h"

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace corvane;
using namespace corvane::test;

namespace {

QString text(const QString& id)
{
    return QStringLiteral("Reply for ") + id;
}

// A lead of "Tiny CRM" whose place in the list comes from its fit, with a reply of its own.
QJsonObject lead(const QString& id, const QString& source, qint64 fit, const QString& productID = "p1")
{
    QJsonObject lead = FakeAccount::lead(id, productID, source, QStringLiteral("new"), text(id), fit);
    lead.insert(QStringLiteral("title"), QStringLiteral("Thread ") + id);
    return lead;
}

// In review order: r5, r4, h3, r2, h1 (Reddit and Hacker News, both posted by the application) of
// "Tiny CRM", then y0 (YouTube) of "Inbox Zero". r4 and h1 were found today, the others three
// days ago.
QList<QJsonObject> fiveLeads()
{
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    QList<QJsonObject> leads{ lead(QStringLiteral("r5"), QStringLiteral("reddit"), 5),
        lead(QStringLiteral("r4"), QStringLiteral("reddit"), 4), lead(QStringLiteral("h3"), QStringLiteral("hn"), 3),
        lead(QStringLiteral("r2"), QStringLiteral("reddit"), 2), lead(QStringLiteral("h1"), QStringLiteral("hn"), 1) };
    // Another product's lead, at the bottom of the list.
    leads.append(lead(QStringLiteral("y0"), QStringLiteral("youtube"), 0, QStringLiteral("p2")));
    for (QJsonObject& lead : leads) {
        const bool today = lead.value(QStringLiteral("id")).toString() == u"r4"
            || lead.value(QStringLiteral("id")).toString() == u"h1";
        lead.insert(
            QStringLiteral("created_at"), double((today ? now.addSecs(-1800) : now.addDays(-3)).toMSecsSinceEpoch()));
    }
    return leads;
}

// The application's main window with every screen it has, on the review screen, over a model
// signed in to the fake web service.
class WindowRig : public ModelRig {
public:
    // `refresh` false: signed in, with the first refresh still to come.
    explicit WindowRig(const QList<QJsonObject>& leads, bool refresh = true)
    {
        theme();
        account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        for (const QJsonObject& lead : leads) {
            if (!lead.value(QStringLiteral("product_id")).toString().isEmpty()
                && lead.value(QStringLiteral("product_id")).toString() != u"p1" && account->products.size() == 1)
                account->addProduct(FakeAccount::product(QStringLiteral("p2"), QStringLiteral("Inbox Zero")));
            account->addLead(lead);
        }
        make();
        storeKey();
        model().account().setApiKey(QStringLiteral("key-1"));
        shell = std::make_unique<Shell>(model(), Screens::built(), [] {});
        MainWindow& window = shell->window();
        window.resize(MainWindow::defaultWindow);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        if (refresh)
            await(model().reviewSync().refresh());
        settle();
    }

    ~WindowRig()
    {
        shell.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    MainWindow& window() { return shell->window(); }
    ReviewScreen& screen()
    {
        auto* screen = qobject_cast<ReviewScreen*>(window().screenWidget());
        Q_ASSERT(screen);
        return *screen;
    }
    ReviewDetail* detail() { return screen().detail(); }

    // Runs what the last input queued (redraws, the model's local changes) without waiting for
    // the service.
    static void pump()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // Also lets every write reach the service and its answer come back; a save that approves
    // writes twice.
    void settle()
    {
        for (int i = 0; i < 2; ++i) {
            ModelRig::settle();
            pump();
        }
    }

    Lead get(const QString& id) { return *model().reviewQuery().lead(id); }
    QString shownID()
    {
        pump();
        return detail() ? detail()->lead().id : QString();
    }

    // A key as the user presses it: to whatever has the keyboard focus in the window.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        pump();
        // A desktop gives the window the keyboard back when a menu or a question over it closes;
        // the offscreen platform at times leaves no window active.
        if (QApplication::activeWindow() != &window()) {
            window().activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), &window());
        }
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != &window())
            target = &window();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        pump();
    }
    // Typing, into whatever has the focus: the only place on this screen that takes text is the
    // reply's editor.
    void type(const QString& text)
    {
        pump();
        QWidget* target = QApplication::focusWidget();
        QVERIFY2(qobject_cast<QPlainTextEdit*>(target),
            qPrintable(
                QStringLiteral("the typing would go to ") + (target ? target->metaObject()->className() : "nothing")));
        QTest::keyClicks(target, text);
        pump();
    }
    void click(QWidget* widget)
    {
        pump();
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        QVERIFY(widget->isEnabled());
        QTest::mouseClick(widget, Qt::LeftButton);
        pump();
    }
    // A button of the action bar under the reply.
    void press(const QString& title)
    {
        pump();
        QVERIFY2(detail(), qPrintable(title));
        click(detail()->actionBar()->button(title));
    }
    void clickRow(const QString& id)
    {
        pump();
        LeadListView* list = screen().list();
        const int row = screen().listModel()->rowOf(id);
        QVERIFY2(row >= 0, qPrintable(id));
        const QModelIndex index = screen().listModel()->index(row);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        pump();
    }
    // Opens a menu by its button and clicks the entry whose title starts with `title`. A menu
    // may run a loop of its own while it is open, so the entry is clicked from a timer.
    void choose(QAbstractButton* button, QMenu* menu, const QString& title)
    {
        QVERIFY(button);
        bool chosen = false;
        int waited = 0;
        QTimer pick;
        pick.setInterval(10);
        QObject::connect(&pick, &QTimer::timeout, menu, [&] {
            if (!menu->isVisible()) {
                if (++waited > 500)
                    pick.stop();
                return;
            }
            pick.stop();
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator() && action->isEnabled() && action->text().startsWith(title)) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    chosen = true;
                    break;
                }
            }
            if (!chosen)
                menu->close();
        });
        pick.start();
        click(button);
        QTRY_VERIFY(!pick.isActive());
        QVERIFY2(chosen, qPrintable(QStringLiteral("no menu entry ") + title));
        QTRY_VERIFY(!menu->isVisible());
        pump();
    }

    void filter(const QString& title)
    {
        FilterBar* bar = screen().filterBar();
        choose(bar->menuButton(), bar->menu(), title);
    }
    void more(const QString& title)
    {
        QVERIFY(detail());
        QMenu* menu = detail()->moreMenu();
        choose(qobject_cast<QAbstractButton*>(menu->parent()), menu, title);
    }
    void product(const QString& title)
    {
        ProductSwitcher* switcher = window().sidebar()->switcher();
        choose(switcher, switcher->entries(), title);
    }
    void undoInToast()
    {
        pump();
        QVERIFY(window().toast());
        QPushButton* undo = window().toast()->undoButton();
        QTRY_VERIFY(undo->isVisible());
        click(undo);
    }

    // The buttons of the view shown when nothing is left to review.
    void allDone(const QString& which)
    {
        pump();
        AllDoneView* view = screen().allDoneView();
        QVERIFY(view && view->isVisible());
        if (which == u"showall")
            click(view->showAllButton());
        else if (which == u"seeskipped")
            click(view->seeSkippedLink());
        else
            click(view->seeApprovedLink());
    }

    // Runs steps written as the user takes them, separated by spaces: a letter is that key;
    // "approve", "skip", "edit", "save", "editapprove" (the editor's Approve), "moveback" and
    // "tomove" ("Move Back to Review") press the action bar's buttons; "type" types into what has
    // the focus, "ctrl+return" and "esc" are those keys, "toast-undo" is Undo in the toast,
    // "row:ID" clicks a lead in the list, "show:", "where:" and "found:" pick the filter menu's
    // entry that begins with the rest, "product:" the product switcher's, "more:" the more menu's
    // (with "_" for a space), and "showall",
    // "seeskipped" and "seeapproved" are the all-done view's buttons.
    void run(const QString& steps)
    {
        for (const QString& step : steps.split(u' ', Qt::SkipEmptyParts)) {
            if (step.size() == 1)
                key(Qt::Key_A + (step.at(0).toLatin1() - 'a'));
            else if (step == u"approve")
                press(QStringLiteral("Approve & Next"));
            else if (step == u"skip")
                press(QStringLiteral("Skip"));
            else if (step == u"edit")
                press(QStringLiteral("Edit"));
            else if (step == u"save")
                press(QStringLiteral("Save"));
            else if (step == u"ctrl+return")
                key(Qt::Key_Return, Qt::ControlModifier);
            else if (step == u"editapprove")
                press(QStringLiteral("Approve"));
            else if (step == u"moveback")
                press(QStringLiteral("Move Back"));
            else if (step == u"tomove")
                press(QStringLiteral("Move Back to Review"));
            else if (step == u"type")
                type(QStringLiteral(" Thanks!"));
            else if (step == u"esc")
                key(Qt::Key_Escape);
            else if (step == u"toast-undo")
                undoInToast();
            else if (step == u"showall" || step == u"seeskipped" || step == u"seeapproved")
                allDone(step);
            else if (step.startsWith(u"product:"))
                product(step.mid(8));
            else if (step.startsWith(u"row:"))
                clickRow(step.mid(4));
            else if (step.startsWith(u"show:") || step.startsWith(u"where:") || step.startsWith(u"found:"))
                filter(step.mid(step.indexOf(u':') + 1));
            else if (step.startsWith(u"more:"))
                more(step.mid(5).replace(u'_', u' '));
            else
                QFAIL(qPrintable(QStringLiteral("no step ") + step));
            if (QTest::currentTestFailed())
                return;
            // The editor stays open until the service took the words; the user waits for that.
            if (step == u"save" || step == u"ctrl+return" || step == u"editapprove")
                settle();
        }
    }

    // Where each lead stands for the user, leaving out those still waiting for review:
    // "r4 approved, h3 skipped".
    QString decisions()
    {
        QStringList parts;
        for (const Lead& lead : model().reviewQuery().allLeads()) {
            QString state;
            if (lead.isSent())
                state = QStringLiteral("sent");
            else if (lead.status == u"opted_out")
                state = QStringLiteral("hidden");
            else if (model().approvals().isApproved(lead))
                state = QStringLiteral("approved");
            else if (ReviewQueue::isSkipped(lead, model().review().localSkips()))
                state = QStringLiteral("skipped");
            else if (!ReviewQueue::isToReview(lead, model().approvals(), model().review().localSkips()))
                state = QStringLiteral("neither");
            if (!state.isEmpty())
                parts.append(lead.id + u' ' + state);
        }
        parts.sort();
        return parts.join(QStringLiteral(", "));
    }
    QStringList sendable()
    {
        QStringList ids;
        for (const Lead& lead : model().reviewQuery().reviewSendable())
            ids.append(lead.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    QStringList approvedHere()
    {
        QStringList ids;
        for (const Lead& lead : model().reviewQuery().allLeads())
            if (model().approvals().isApproved(lead))
                ids.append(lead.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The model, the stored approvals and the service tell the same story about every lead: a
    // stored approval only for an approved lead and only for the reply it has now, and the
    // service's status and reply as the model has them.
    void agreeEverywhere()
    {
        for (const Lead& lead : model().reviewQuery().allLeads()) {
            const QString id = lead.id;
            const bool approved = model().approvals().isApproved(lead);
            const std::optional<Approval> stored = model().approvals().approval(id);
            QVERIFY2(bool(stored) == approved, qPrintable(id + QStringLiteral(": stored approval")));
            if (stored)
                QCOMPARE(stored->textHash, sha256(lead.reply_draft.value_or(QString())));
            const QJsonObject there = account->findLead(id);
            QCOMPARE(there.value(QStringLiteral("reply_draft")).toString(), lead.reply_draft.value_or(QString()));
            const QString status = there.value(QStringLiteral("status")).toString();
            if (approved)
                QVERIFY2(status == u"approved", qPrintable(id + u' ' + status));
            else if (ReviewQueue::isSkipped(lead, model().review().localSkips()))
                QVERIFY2(status == u"skipped", qPrintable(id + u' ' + status));
            else if (!lead.isSent() && lead.status != u"opted_out")
                QVERIFY2(status == u"new" || status == u"drafted", qPrintable(id + u' ' + status));
            else
                QCOMPARE(status, lead.status.value_or(QString()));
        }
    }

    std::unique_ptr<Shell> shell;
};

} // namespace

class TestDecisions : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // From r5 the user moves to r4, a lead in the same state, and decides about it.
    void eachDecisionReachesTheLeadShown_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<QString>("decide");
        QTest::addColumn<QString>("decisions");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shownAfter");
        const QString approved = QStringLiteral("r4 approved");
        const QString skipped = QStringLiteral("r4 skipped");
        QTest::newRow("J, Approve & Next") << "j"
                                           << "approve button" << approved << text("r4") << "h3";
        QTest::newRow("click, A") << "click"
                                  << "a" << approved << text("r4") << "h3";
        QTest::newRow("pager, A") << "pager"
                                  << "a" << approved << text("r4") << "h3";
        QTest::newRow("J J K, Approve & Next") << "jjk"
                                               << "approve button" << approved << text("r4") << "h3";
        QTest::newRow("click, Skip") << "click"
                                     << "skip button" << skipped << text("r4") << "h3";
        QTest::newRow("J, S") << "j"
                              << "s" << skipped << text("r4") << "h3";
        QTest::newRow("J, E, type, Ctrl+Return")
            << "j"
            << "e, type, ctrl+return" << approved << text("r4") + QStringLiteral(" Thanks!") << "h3";
        QTest::newRow("click, Edit, type, Ctrl+Return")
            << "click"
            << "edit button, type, ctrl+return" << approved << text("r4") + QStringLiteral(" Thanks!") << "h3";
        QTest::newRow("pager, Edit, type, Save")
            << "pager"
            << "edit button, type, save" << QString() << text("r4") + QStringLiteral(" Thanks!") << "r4";
    }

    void eachDecisionReachesTheLeadShown()
    {
        QFETCH(QString, move);
        QFETCH(QString, decide);
        QFETCH(QString, decisions);
        QFETCH(QString, reply);
        QFETCH(QString, shownAfter);
        WindowRig rig(fiveLeads());
        QCOMPARE(rig.shownID(), QStringLiteral("r5"));
        if (move == u"j") {
            rig.key(Qt::Key_J);
        } else if (move == u"click") {
            rig.clickRow(QStringLiteral("r4"));
        } else if (move == u"pager") {
            rig.click(rig.detail()->nextButton());
        } else {
            rig.key(Qt::Key_J);
            rig.key(Qt::Key_J);
            rig.key(Qt::Key_K);
        }
        QCOMPARE(rig.shownID(), QStringLiteral("r4"));

        for (const QString& step : decide.split(QStringLiteral(", "))) {
            if (step == u"approve button")
                rig.press(QStringLiteral("Approve & Next"));
            else if (step == u"skip button")
                rig.press(QStringLiteral("Skip"));
            else if (step == u"edit button")
                rig.press(QStringLiteral("Edit"));
            else if (step == u"save")
                rig.press(QStringLiteral("Save"));
            else if (step == u"a")
                rig.key(Qt::Key_A);
            else if (step == u"s")
                rig.key(Qt::Key_S);
            else if (step == u"e")
                rig.key(Qt::Key_E);
            else if (step == u"type")
                rig.type(QStringLiteral(" Thanks!"));
            else if (step == u"ctrl+return")
                rig.key(Qt::Key_Return, Qt::ControlModifier);
            else
                QFAIL(qPrintable(step));
            rig.settle();
        }

        QCOMPARE(rig.decisions(), decisions);
        QCOMPARE(rig.get(QStringLiteral("r4")).reply_draft, std::optional<QString>(reply));
        QCOMPARE(rig.get(QStringLiteral("r5")).reply_draft, std::optional<QString>(text("r5")));
        QCOMPARE(rig.sendable(), decisions == u"r4 approved" ? QStringList{ "r4" } : QStringList());
        rig.agreeEverywhere();
        QCOMPARE(rig.shownID(), shownAfter);
    }

    // The controls of an approved or a skipped lead, and the more menu, after moving from one
    // such lead to another.
    void laterDecisionsReachTheLeadShown_data()
    {
        QTest::addColumn<QString>("pile");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("other");
        // The two leads of the pile, as they stand afterwards (`target` first).
        QTest::addColumn<QString>("decisions");
        QTest::newRow("approved: Move Back") << "approved"
                                             << "Move Back"
                                             << "r4"
                                             << "r5"
                                             << "r5 approved";
        QTest::newRow("approved: I Posted It Myself") << "approved"
                                                      << "more: I Posted It Myself"
                                                      << "r4"
                                                      << "r5"
                                                      << "r4 sent, r5 approved";
        QTest::newRow("approved: Not a Fit") << "approved"
                                             << "more: Not a Fit"
                                             << "r4"
                                             << "r5"
                                             << "r4 hidden, r5 approved";
        QTest::newRow("approved on X: I Posted It") << "approved X"
                                                    << "I Posted It"
                                                    << "x4"
                                                    << "x5"
                                                    << "x4 sent, x5 approved";
        QTest::newRow("approved on X: Copy & Open Thread") << "approved X"
                                                           << "Copy & Open Thread"
                                                           << "x4"
                                                           << "x5"
                                                           << "x4 approved, x5 approved";
        QTest::newRow("skipped: Move Back to Review") << "skipped"
                                                      << "Move Back to Review"
                                                      << "r4"
                                                      << "r5"
                                                      << "r5 skipped";
        QTest::newRow("to review: Rewrite with AI") << "review"
                                                    << "more: Rewrite with AI"
                                                    << "r4"
                                                    << "r5"
                                                    << "";
    }

    void laterDecisionsReachTheLeadShown()
    {
        QFETCH(QString, pile);
        QFETCH(QString, control);
        QFETCH(QString, target);
        QFETCH(QString, other);
        QFETCH(QString, decisions);
        QList<QJsonObject> leads = fiveLeads();
        if (pile == u"approved X")
            leads = { lead(QStringLiteral("x5"), QStringLiteral("x"), 5),
                lead(QStringLiteral("x4"), QStringLiteral("x"), 4),
                lead(QStringLiteral("h3"), QStringLiteral("hn"), 3) };
        WindowRig rig(leads);
        if (pile.startsWith(u"approved")) {
            for (const QString& id : { other, target })
                QVERIFY(await(rig->reviewController().approve(rig.get(id), QStringLiteral("app"))));
        } else if (pile == u"skipped") {
            for (const QString& id : { other, target })
                QVERIFY(await(rig->reviewController().skip(rig.get(id))));
            rig.filter(QStringLiteral("Skipped"));
        }
        rig.settle();
        // From the other lead of the pile to the target, its neighbour.
        rig.clickRow(other);
        QCOMPARE(rig.shownID(), other);
        const QStringList order = rig->reviewQuery().snapshot().order;
        rig.key(order.indexOf(other) < order.indexOf(target) ? Qt::Key_J : Qt::Key_K);
        QCOMPARE(rig.shownID(), target);
        const QString shownReply = *rig.detail()->replyText();

        if (control.startsWith(u"more: ")) {
            rig.more(control.mid(6));
            if (control.endsWith(u"Rewrite with AI")) {
                QuestionSheet* question = rig.detail()->rewriteQuestion();
                QVERIFY(question);
                QTRY_VERIFY(question->isVisible());
                QAbstractButton* rewrite = nullptr;
                for (QAbstractButton* button : question->buttons())
                    if (button->text() == u"Rewrite")
                        rewrite = button;
                rig.click(rewrite);
            }
        } else {
            rig.press(control);
        }
        rig.settle();

        QStringList pileNow;
        for (const QString& part : rig.decisions().split(QStringLiteral(", "), Qt::SkipEmptyParts))
            if (part.startsWith(target + u' ') || part.startsWith(other + u' '))
                pileNow.append(part);
        pileNow.sort();
        QStringList expected = decisions.split(QStringLiteral(", "), Qt::SkipEmptyParts);
        expected.sort();
        QCOMPARE(pileNow, expected);
        QCOMPARE(rig.get(other).reply_draft, std::optional<QString>(text(other)));
        if (control.endsWith(u"Rewrite with AI"))
            QCOMPARE(rig.get(target).reply_draft, std::optional<QString>(QStringLiteral("Rewritten: ") + shownReply));
        if (control == u"Copy & Open Thread")
            QCOMPARE(rig.desktop->opened, QList<QUrl>{ QUrl(*rig.get(target).url) });
        if (control.contains(u"Posted It")) {
            const QJsonObject there = rig.account->findLead(target);
            QCOMPARE(there.value(QStringLiteral("posted_via")).toString(), QStringLiteral("manual"));
        }
        rig.agreeEverywhere();
    }

    // Undo, the filters and the keys in the orders users take them. Each ends with where the
    // leads stand, the lead shown, and the stored approvals and the service agreeing.
    void sequences_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("decisions");
        QTest::addColumn<QString>("shown");
        QTest::newRow("approve, undo") << "a u"
                                       << ""
                                       << "r5";
        QTest::newRow("approve, Undo in the toast") << "approve toast-undo"
                                                    << ""
                                                    << "r5";
        QTest::newRow("approve two, undo one") << "a a u"
                                               << "r5 approved"
                                               << "r4";
        QTest::newRow("approve two, undo both") << "a a u u"
                                                << ""
                                                << "r5";
        QTest::newRow("approve, move on, undo") << "a j u"
                                                << ""
                                                << "r5";
        QTest::newRow("skip the second, undo") << "j s u"
                                               << ""
                                               << "r4";
        QTest::newRow("skip by button, Undo in the toast") << "j skip toast-undo"
                                                           << ""
                                                           << "r4";
        QTest::newRow("approve, move back") << "a row:r5 moveback"
                                            << ""
                                            << "r5";
        QTest::newRow("approve, move back, undo") << "a row:r5 moveback u"
                                                  << "r5 approved"
                                                  << "r5";
        QTest::newRow("edit and approve, undo") << "e type ctrl+return u"
                                                << ""
                                                << "r5";
        QTest::newRow("edit, leave it, approve") << "e type esc a"
                                                 << "r5 approved"
                                                 << "r4";
        QTest::newRow("a source") << "where:Hacker a"
                                  << "h3 approved"
                                  << "h1";
        QTest::newRow("a source, then everywhere") << "where:Hacker a where:Everywhere"
                                                   << "h3 approved"
                                                   << "r5";
        QTest::newRow("a source, everywhere, undo") << "where:Hacker a where:Everywhere u"
                                                    << ""
                                                    << "h3";
        QTest::newRow("a source, skip, undo there") << "where:Reddit j s u"
                                                    << ""
                                                    << "r4";
        QTest::newRow("found today") << "found:Today a"
                                     << "r4 approved"
                                     << "h1";
        QTest::newRow("found today, all days, undo") << "found:Today a found:All u"
                                                     << ""
                                                     << "r4";
        QTest::newRow("skipped list: keys do nothing") << "s show:Skipped a s e j"
                                                       << "r5 skipped"
                                                       << "r5";
        QTest::newRow("skipped list: move one back") << "s s show:Skipped j tomove"
                                                     << "r5 skipped"
                                                     << "r5";
        QTest::newRow("skipped list: move back, to review") << "s show:Skipped tomove show:To"
                                                            << ""
                                                            << "r5";
        QTest::newRow("the editor's Approve") << "edit type editapprove"
                                              << "r5 approved"
                                              << "r4";
        QTest::newRow("a product, all done, all products") << "product:Inbox s showall"
                                                           << "y0 skipped"
                                                           << "r5";
        QTest::newRow("a product, all done, all products, undo") << "product:Inbox s showall u"
                                                                 << ""
                                                                 << "y0";
        QTest::newRow("all done, the approved ones, move back") << "product:Inbox a seeapproved moveback"
                                                                << ""
                                                                << "y0";
        QTest::newRow("all done, the skipped ones, move back") << "product:Inbox s seeskipped tomove"
                                                               << ""
                                                               << "";
        QTest::newRow("a product, then all products") << "product:Inbox a product:All"
                                                      << "y0 approved"
                                                      << "r5";
    }

    void sequences()
    {
        QFETCH(QString, steps);
        QFETCH(QString, decisions);
        QFETCH(QString, shown);
        WindowRig rig(fiveLeads());
        rig.run(steps);
        if (QTest::currentTestFailed())
            return;
        rig.settle();
        QCOMPARE(rig.decisions(), decisions);
        QCOMPARE(rig.shownID(), shown);
        QCOMPARE(rig.sendable(), rig.approvedHere());
        QVERIFY(!rig->review().editingLeadID());
        rig.agreeEverywhere();
        // A saved edit keeps its words, approved or not; one left with Escape changes nothing.
        const bool saved = steps.contains(u"ctrl+return") || steps.contains(u"editapprove");
        const QString words = saved ? text("r5") + QStringLiteral(" Thanks!") : text("r5");
        QCOMPARE(rig.get(QStringLiteral("r5")).reply_draft, std::optional<QString>(words));
    }

    // The service answers a decision about r5 only after the user went on; the answer is held
    // until `steps` are done.
    void lateAnswers_data()
    {
        QTest::addColumn<QString>("steps");
        // The service refuses r5's first write when it finally answers.
        QTest::addColumn<bool>("fails");
        // A second write of r5 follows the first once it is answered.
        QTest::addColumn<bool>("followed");
        QTest::addColumn<QString>("decisions");
        QTest::addColumn<QString>("shown");
        QTest::newRow("approved, then the next") << "approve a" << false << false << "r4 approved, r5 approved"
                                                 << "h3";
        QTest::newRow("approved, undone") << "a u" << false << true << ""
                                          << "r5";
        QTest::newRow("approved, moved back") << "approve row:r5 moveback" << false << true << ""
                                              << "r5";
        QTest::newRow("skipped, undone") << "s u" << false << true << ""
                                         << "r5";
        QTest::newRow("approval refused, the next approved") << "approve a" << true << false << "r4 approved"
                                                             << "h3";
    }

    void lateAnswers()
    {
        QFETCH(QString, steps);
        QFETCH(bool, fails);
        QFETCH(bool, followed);
        QFETCH(QString, decisions);
        QFETCH(QString, shown);
        WindowRig rig(fiveLeads());
        if (fails)
            rig.web->script("PATCH", QStringLiteral("api/leads/r5"), FakeAnswer::json(R"({"error":"boom"})", 500));
        rig.web->hold("PATCH", QStringLiteral("api/leads/r5"));
        rig.run(steps);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(rig.web->heldCount(), 1);
        rig.web->releaseHeld();
        if (followed) {
            // The first answer is in, the next write is on its way: a lead the user took back
            // is not approved or sendable meanwhile either.
            QTRY_COMPARE(rig.web->heldCount(), 1);
            WindowRig::pump();
            QVERIFY(!rig.approvedHere().contains(QStringLiteral("r5")));
            QVERIFY(!rig.sendable().contains(QStringLiteral("r5")));
            QVERIFY(!rig->approvals().approval(QStringLiteral("r5")));
        }
        rig.web->stopHolding();
        rig.settle();
        QCOMPARE(rig.decisions(), decisions);
        QCOMPARE(rig.shownID(), shown);
        QCOMPARE(rig.sendable(), rig.approvedHere());
        rig.agreeEverywhere();
        if (fails) {
            QVERIFY(rig->notices().toast()->startsWith(QStringLiteral("Couldn't save that on Corvane")));
            QVERIFY(rig->notices().toastIsError());
        }
    }

    // The run posted r5 after the user approved it, is posting it, was cut off while posting it,
    // or holds it until the user says whether it went up: Undo, Move Back and the more menu take
    // nothing back, here or on the service, where "new" would put the reply back to review to go a
    // second time; and they say which it is.
    void decisionsAfterThePost_data()
    {
        QTest::addColumn<bool>("logged"); // the send log holds the post
        QTest::addColumn<bool>("marked"); // the service was told "sent"
        // "posting": the run is posting it now; "cut off"; "held": a needs-you item asks the user
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("decisions");
        const QString posted = QStringLiteral("That reply is already posted.");
        const QString posting = QStringLiteral("That reply is being posted right now.");
        const QString cutOff
            = QStringLiteral("That reply may already be posted: Corvane was posting it when the run was cut off.");
        QTest::newRow("posted and marked sent") << true << true << ""
                                                << "u" << posted << "r5 sent";
        QTest::newRow("posted, its mark missed") << true << false << ""
                                                 << "u" << posted << "r5 approved";
        QTest::newRow("marked sent on the service") << false << true << ""
                                                    << "u" << posted << "r5 sent";
        QTest::newRow("being posted") << false << false << "posting"
                                      << "u" << posting << "r5 approved";
        QTest::newRow("being posted, undo in the toast") << false << false << "posting"
                                                         << "toast-undo" << posting << "r5 approved";
        QTest::newRow("being posted, not a fit") << false << false << "posting"
                                                 << "row:r5 more:Not_a_Fit" << posting << "r5 approved";
        QTest::newRow("being posted, posted by hand") << false << false << "posting"
                                                      << "row:r5 more:I_Posted_It" << posting << "r5 approved";
        QTest::newRow("cut off while posting") << false << false << "cut off"
                                               << "u" << cutOff << "r5 approved";
        QTest::newRow("cut off while posting, move back") << false << false << "cut off"
                                                          << "row:r5 moveback" << cutOff << "r5 approved";
        const QString held
            = QStringLiteral("That reply may already be posted: it waits until you say whether it's on the thread.");
        QTest::newRow("held until checked") << false << false << "held"
                                            << "u" << held << "r5 approved";
        QTest::newRow("held until checked, move back") << false << false << "held"
                                                       << "row:r5 moveback" << held << "r5 approved";
    }

    void decisionsAfterThePost()
    {
        QFETCH(bool, logged);
        QFETCH(bool, marked);
        QFETCH(QString, run);
        QFETCH(QString, steps);
        QFETCH(QString, toast);
        QFETCH(QString, decisions);
        WindowRig rig(fiveLeads());
        rig.run(QStringLiteral("a"));
        rig.settle();
        const Lead r5 = rig.get(QStringLiteral("r5"));
        if (logged)
            rig->log().add(SendRecord::made(SendRecord::Outcome::posted, r5.id, Site::reddit, *r5.url, r5.cleanTitle(),
                text(r5.id), rig.clock->now()));
        if (run == u"held") {
            rig->needsYouStore().add(NeedsYou(NeedsYou::Kind::interrupted, r5.id, Site::reddit, r5.url,
                advice(NeedsYou::Kind::interrupted), rig.clock->now()));
        } else if (!run.isEmpty()) {
            rig->journal().begin({ r5.id }, QStringLiteral("you"));
            rig->journal().posting({ r5.id, Site::reddit, *r5.url, r5.cleanTitle(), text(r5.id), rig.clock->now() });
            rig->posting().setIsSending(run == u"posting");
        }
        if (marked) {
            rig.account->changeLead(r5.id, QJsonObject{ { QStringLiteral("status"), QStringLiteral("sent") } });
            await(rig->reviewSync().refresh());
            rig.settle();
        }
        const QString there = rig.account->findLead(r5.id).value(QStringLiteral("status")).toString();
        rig.web->clearRequests();

        rig.run(steps);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(rig->notices().toast(), std::optional<QString>(toast));
        rig.settle();
        QVERIFY(rig.requests("PATCH", QStringLiteral("api/leads/r5")).isEmpty());
        QCOMPARE(rig.account->findLead(r5.id).value(QStringLiteral("status")).toString(), there);
        QCOMPARE(rig.decisions(), decisions);
        rig.agreeEverywhere();
        // An undo step is used up: the next Undo finds nothing before it.
        if (steps == u"u" || steps == u"toast-undo") {
            rig.run(QStringLiteral("u"));
            QCOMPARE(rig->notices().toast(), std::optional<QString>(QStringLiteral("Nothing to undo.")));
        }
    }

    // The user approved r5, then its words changed on the service (edited elsewhere), so the more
    // menu offers "Rewrite with AI" again. A reply the run has not posted goes to the service for
    // new words; one that is posted, being posted, or may be up (a run was cut off while posting
    // it, or it waits for the user to say whether it went up) keeps its words, here and on the
    // service, and the user hears which it is. A posted reply is no longer listed: the rewrite
    // the screen would start is asked of the model directly.
    void rewriteOnlyBeforeThePost_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("toast");
        QTest::newRow("approved, not sent") << ""
                                            << "Rewritten in your voice.";
        QTest::newRow("posted") << "send log"
                                << "That reply is already posted.";
        QTest::newRow("being posted") << "run"
                                      << "That reply is being posted right now.";
        QTest::newRow("may be up: the run was cut off")
            << "cut-off run"
            << "That reply may already be posted: Corvane was posting it when the run was cut off.";
        QTest::newRow("may be up: waiting for the user's check")
            << "needs you"
            << "That reply may already be posted: it waits until you say whether it's on the thread.";
    }

    void rewriteOnlyBeforeThePost()
    {
        QFETCH(QString, record);
        QFETCH(QString, toast);
        WindowRig rig(fiveLeads());
        rig.run(QStringLiteral("a"));
        rig.settle();
        const Lead r5 = rig.get(QStringLiteral("r5"));
        if (record == u"send log")
            rig->log().add(SendRecord::made(SendRecord::Outcome::posted, r5.id, Site::reddit, *r5.url, r5.cleanTitle(),
                text(r5.id), rig.clock->now()));
        if (record.endsWith(u"run")) {
            rig->journal().begin({ r5.id }, QStringLiteral("you"));
            rig->journal().posting({ r5.id, Site::reddit, *r5.url, r5.cleanTitle(), text(r5.id), rig.clock->now() });
            rig->posting().setIsSending(record == u"run");
        }
        if (record == u"needs you")
            rig->needsYouStore().add(NeedsYou(NeedsYou::Kind::interrupted, r5.id, Site::reddit, r5.url,
                advice(NeedsYou::Kind::interrupted), rig.clock->now()));
        const QString edited = QStringLiteral("Edited elsewhere.");
        rig.account->changeLead(r5.id, QJsonObject{ { QStringLiteral("reply_draft"), edited } });
        await(rig->reviewSync().refresh());
        rig.settle();
        const QString there = rig.account->findLead(r5.id).value(QStringLiteral("status")).toString();
        rig.web->clearRequests();

        if (record == u"send log") {
            QCOMPARE(rig.screen().listModel()->rowOf(r5.id), -1);
            await(rig->reviewController().rewrite(rig.get(r5.id)));
        } else {
            rig.run(QStringLiteral("row:r5 more:Rewrite_with_AI"));
            QuestionSheet* question = rig.detail()->rewriteQuestion();
            QVERIFY(question);
            QTRY_VERIFY(question->isVisible());
            QAbstractButton* rewrite = nullptr;
            for (QAbstractButton* button : question->buttons())
                if (button->text() == u"Rewrite")
                    rewrite = button;
            rig.click(rewrite);
        }
        rig.settle();

        QCOMPARE(rig->notices().toast(), std::optional<QString>(toast));
        const bool rewritten = record.isEmpty();
        QCOMPARE(rig.requests("POST", QStringLiteral("api/leads/r5/draft")).size(), rewritten ? 1 : 0);
        QCOMPARE(rig.get(r5.id).reply_draft,
            std::optional<QString>(rewritten ? QStringLiteral("Rewritten: ") + edited : edited));
        if (!rewritten) {
            QVERIFY(rig.requests("PATCH", QStringLiteral("api/leads/r5")).isEmpty());
            QCOMPARE(rig.account->findLead(r5.id).value(QStringLiteral("status")).toString(), there);
        }
        QCOMPARE(
            rig.account->findLead(r5.id).value(QStringLiteral("reply_draft")).toString(), *rig.get(r5.id).reply_draft);
    }

    // At launch each product's leads come in as they load: the first click reaches the lead
    // shown once the list has settled, not the one shown before.
    void theFirstClickAfterLaunch()
    {
        WindowRig rig({ lead(QStringLiteral("a1"), QStringLiteral("reddit"), 3, QStringLiteral("p1")),
                          lead(QStringLiteral("b1"), QStringLiteral("reddit"), 5, QStringLiteral("p2")) },
            false);
        rig.web->hold("GET", QStringLiteral("api/products/p2/leads"));
        QCoro::Task<void> refreshing = rig->reviewSync().refresh();
        QTRY_COMPARE(rig.shownID(), QStringLiteral("a1"));
        rig.web->stopHolding();
        QTRY_COMPARE(rig.shownID(), QStringLiteral("b1"));
        rig.press(QStringLiteral("Approve & Next"));
        await(std::move(refreshing));
        rig.settle();
        QCOMPARE(rig.decisions(), QStringLiteral("b1 approved"));
        rig.agreeEverywhere();
        QCOMPARE(rig.shownID(), QStringLiteral("a1"));
    }
};

QTEST_MAIN(TestDecisions)
#include "tst_decisions.moc"
