// Every door to Send as the user meets it, over the real posting service: the review screen's Send
// button and its Ctrl+Return, the reply detail's and the all-done view's Send, the menu's Send All
// Approved and its Ctrl+Shift+Return, and the tray's Send. The review screen's buttons count the
// approved replies of the product filter that this computer posts, the menu and the tray those of
// every product; each is off only while it counts none, while posting is paused or while a run
// goes. Why a send went no further is the send's to say, whichever door it came through.
#include "Core/Cancellation.h"
#include "Core/SendLog.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "PostingRig.h"
#include "Review/ApprovalStore.h"
#include "Screenshots.h"
#include "Sender/RunJournal.h"
#include "Views/ReviewScreen/AllDoneView.h"
#include "Views/ReviewScreen/ReviewActionBar.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/ReviewScreen/SendButton.h"
#include "Views/Shell/AppMenus.h"
#include "Views/Shell/TrayIcon.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/SystemColors.h"
#include "Views/Theme/Theme.h"
#include "Views/Widgets/EmptyState.h"
#include "Views/Widgets/ToolbarButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

Theme& theme()
{
    static Theme* shared = new Theme(nullptr, qApp);
    return *shared;
}

// The model with the real posting service, and the window as the application shows it: the review
// screen under the menus, with the tray beside it while the window is out of the user's sight.
struct DoorRig : PostingRig {
    std::unique_ptr<QMainWindow> window;
    ReviewScreen* screen = nullptr;
    AppMenus* menus = nullptr;
    std::unique_ptr<TrayIcon> tray;
    // While set, the brain holds each post until `released` is cancelled: a run that goes on.
    bool holdPosts = false;
    CancellationToken released;

    DoorRig()
    {
        parts.claudeRun = [this](ClaudePost post, DriverMCPLaunch, QString,
                              std::chrono::milliseconds) -> QCoro::Task<ClaudePostResult> {
            claudePosts.append(post);
            if (holdPosts && !released.isCancelled())
                co_await qCoro(&released, &CancellationToken::cancelled);
            co_return ClaudePostResult::posted();
        };
        make();
    }

    // Drops nothing shown yet: builds the model again on the same folders, signed in and loaded.
    void relaunchSignedIn()
    {
        relaunch();
        signInAndRefresh();
    }

    void show()
    {
        theme();
        AppModel& m = model();
        window = std::make_unique<QMainWindow>();
        screen = new ReviewScreen(m.review(), m.finding(), m.posting(), m.navigation(), m.preferences(), m.notices(),
            m.services(), m.accountController(), m.reviewQuery(), m.reviewNavigation(), m.reviewController(),
            m.findController(), m.settingsController());
        window->setCentralWidget(screen);
        menus = new AppMenus(m.account(), m.review(), m.posting(), m.notices(), m.navigation(), m.services(),
            m.reviewQuery(), m.reviewSync(), m.findController(), m.founderController(), m.settingsController(),
            window->menuBar(), AppMenus::Hooks{}, window.get());
        tray = std::make_unique<TrayIcon>(m.posting(), m.finding(), m.notices(), m.navigation(), m.services(),
            m.reviewQuery(), m.founderController(), m.settingsController(),
            TrayIcon::Hooks{ {}, {}, [] { return false; } });
        window->resize(1100, 760);
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
        settleViews();
    }

    void settleViews()
    {
        settle();
        QApplication::processEvents();
        screen->refreshNow();
    }

    void key(Qt::KeyboardModifiers modifiers)
    {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : window.get(), Qt::Key_Return, modifiers);
        settleViews();
    }

    void capAt(Site site, qint64 perDay)
    {
        model().updatePrefs([=](Prefs& prefs) {
            prefs.limits.sites.insert(site, SiteLimit{ perDay, 0, std::nullopt });
        });
    }
    // A post of today on Reddit, an hour ago, in r/<community>.
    void postedToday(const QString& community, int minutesAgo = 60)
    {
        model().log().add(SendRecord::made(SendRecord::Outcome::posted, QStringLiteral("old-") + community,
            Site::reddit, QStringLiteral("https://www.reddit.com/r/%1/comments/old/").arg(community),
            QStringLiteral("t"), QStringLiteral("r"), clock->now().addSecs(-60 * minutesAgo)));
        model().posting().bumpLogVersion();
    }
};

const QString nothingToDo = QStringLiteral("Reddit: 1 posted today, your daily max. 1 more is queued and goes out "
                                           "tomorrow. Nothing to do.");
const QString foundEveryMorning = QStringLiteral(" New people are found every morning.");

QString readyToSend(int count)
{
    return QString::number(count)
        + QStringLiteral(" approved. Press Send and the desktop app posts them from your browser, one at a time.")
        + foundEveryMorning;
}

// The account as each row of the table has it, ready to post (terms agreed, a browser and a brain).
void arrange(DoorRig& rig, const QString& state)
{
    if (state == u"none") {
        rig.seed({});
        rig.ready();
    } else if (state == u"cap") {
        rig.seed({ { QStringLiteral("r1"), QStringLiteral("reddit") } });
        rig.ready();
        rig.capAt(Site::reddit, 1);
        rig.postedToday(QStringLiteral("other"));
    } else if (state == u"community") {
        rig.seed({ { QStringLiteral("r1"), QStringLiteral("reddit") } });
        rig.ready();
        rig.postedToday(QStringLiteral("SaaS"), 1);
    } else if (state == u"too long") {
        rig.seed({ { QStringLiteral("h1"), QStringLiteral("hn") } });
        rig.ready();
        rig.account->changeLead(QStringLiteral("h1"),
            QJsonObject{ { QStringLiteral("reply_draft"), QString(maxLength(Site::hn) + 1, u'w') } });
        rig.approve(QStringLiteral("h1"));
    } else if (state == u"paused") {
        rig.seed({ { QStringLiteral("r1"), QStringLiteral("reddit") } });
        rig.ready();
        rig.ports().send->setPaused(true);
    } else if (state == u"sending") {
        rig.seed(
            { { QStringLiteral("r1"), QStringLiteral("reddit") }, { QStringLiteral("h1"), QStringLiteral("hn") } });
        rig.ready();
        rig.holdPosts = true;
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QTRY_COMPARE(rig.claudePosts.size(), 1);
    } else if (state == u"settling") {
        // The copy before was cut off in a run: this launch has not settled it yet.
        rig.seed(
            { { QStringLiteral("r1"), QStringLiteral("reddit") }, { QStringLiteral("h1"), QStringLiteral("hn") } });
        rig.ready();
        rig->journal().begin({ QStringLiteral("r1") }, QStringLiteral("you"));
        rig.relaunchSignedIn();
    } else if (state == u"elsewhere") {
        // The review shows a product with nothing approved; another product's reply waits for a cap.
        rig.seed({});
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p2"), QStringLiteral("Other")));
        rig.account->addLead(FakeAccount::lead(QStringLiteral("r2"), QStringLiteral("p2"), QStringLiteral("reddit"),
            QStringLiteral("new"), "Reply to r2"));
        rig.approve(QStringLiteral("r2"));
        rig.ready();
        rig.capAt(Site::reddit, 1);
        rig.postedToday(QStringLiteral("other"));
        rig->review().setProductFilter(QStringLiteral("p1"));
    }
}

} // namespace

class TestSendDoors : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // Per state: what the review screen's Send buttons show (`title`, `buttonOn`), what the tray's
    // Send shows (`tray`, hidden when empty) and whether it and Send All Approved are on
    // (`everywhereOn`), what a press of any door that is on leaves as its toast (`said`, none when
    // empty, an error or not), the all-done sentence (none while a run goes) and the toast of a
    // reply approved then.
    void eachDoor_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("buttonOn");
        QTest::addColumn<QString>("tray");
        QTest::addColumn<bool>("everywhereOn");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("approved");
        const QString one = QStringLiteral("Send 1 Approved");
        const QString two = QStringLiteral("Send 2 Approved");
        const QString nothing = QStringLiteral("Nothing waiting.") + foundEveryMorning;
        QTest::newRow("none") << "Send" << false << "" << false << "" << false << nothing
                              << "Approved. 1 ready to send.";
        QTest::newRow("cap") << one << true << "Send 1" << true << nothingToDo << false << readyToSend(1)
                             << "Approved. 2 ready to send.";
        QTest::newRow("community") << one << true << "Send 1" << true
                                   << "Nothing to send yet: one reply per r/SaaS every 3 hours, so it goes later."
                                   << false << readyToSend(1) << "Approved. 2 ready to send.";
        QTest::newRow("too long")
            << one << true << "Send 1" << true
            << "Nothing to send yet: it's too long for Hacker News, so it can't go until you shorten it." << false
            << readyToSend(1) << "Approved. 2 ready to send.";
        QTest::newRow("paused") << one << false << "Send 1" << false << "" << false << readyToSend(1)
                                << "Approved. 2 ready to send.";
        QTest::newRow("sending") << two << false << "Send 2" << false << "" << false << ""
                                 << "Approved. 3 ready to send.";
        QTest::newRow("settling") << two << true << "Send 2" << true
                                  << "Corvane is still settling the run that was cut off last time. Try again in a "
                                     "moment."
                                  << true << readyToSend(2) << "Approved. 3 ready to send.";
        QTest::newRow("elsewhere") << "Send" << false << "Send 1" << true << nothingToDo << false << nothing
                                   << "Approved. 2 ready to send.";
    }

    void eachDoor()
    {
        QFETCH(QString, title);
        QFETCH(bool, buttonOn);
        QFETCH(QString, tray);
        QFETCH(bool, everywhereOn);
        QFETCH(QString, said);
        QFETCH(bool, error);
        QFETCH(QString, sentence);
        QFETCH(QString, approved);
        const QString state = QString::fromLatin1(QTest::currentDataTag());
        DoorRig rig;
        arrange(rig, state);
        rig.show();
        const bool sending = rig.state().isSending();

        SendButton& send = *rig.screen->sendButton();
        QCOMPARE(send.title(), title);
        QCOMPARE(send.button()->isEnabled(), buttonOn);
        QCOMPARE(send.shortcutActive(), buttonOn);
        QCOMPARE(send.button()->toolTip(),
            title == u"Send" ? QStringLiteral("Approve a reply first")
                             : QStringLiteral("Posts the approved replies one at a time from Chromium  Ctrl+\u21A9"));
        QCOMPARE(qobject_cast<ToolbarButton*>(send.button())->color(),
            title == u"Send" ? systemColor(SystemColor::secondaryLabel) : Brand::accent());
        QCOMPARE(rig.tray->sendItem()->isVisible(), !tray.isEmpty());
        if (!tray.isEmpty())
            QCOMPARE(rig.tray->sendItem()->text(), tray);
        QCOMPARE(rig.tray->sendItem()->isEnabled(), everywhereOn);
        QCOMPARE(rig.menus->sendAll()->isEnabled(), everywhereOn);

        // Each door, pressed: one that is on leaves what the send says, one that is off nothing.
        const auto press = [&](const char* door, bool on, const std::function<void()>& how) {
            rig->notices().setToast(std::nullopt);
            rig.notifier->posted.clear();
            how();
            rig.settleViews();
            const std::optional<QString> told = on && !said.isEmpty() ? std::optional(said) : std::nullopt;
            QVERIFY2(rig->notices().toast() == told, door);
            if (told)
                QVERIFY2(rig->notices().toastIsError() == error, door);
            QVERIFY2(rig.state().isSending() == sending, door);
        };
        press("the Send button", buttonOn, [&] { send.button()->click(); });
        press("Ctrl+Return", buttonOn, [&] { rig.key(Qt::ControlModifier); });
        press("Send All Approved", everywhereOn, [&] { rig.menus->sendAll()->trigger(); });
        press("Ctrl+Shift+Return", everywhereOn, [&] { rig.key(Qt::ControlModifier | Qt::ShiftModifier); });
        press("the tray's Send", everywhereOn, [&] { rig.tray->sendItem()->trigger(); });
        // The window is out of sight, where its toasts are not seen: a notification says it.
        using Posted = QList<QPair<QString, QString>>;
        QCOMPARE(rig.notifier->posted,
            everywhereOn && !said.isEmpty() ? Posted{ qMakePair(QStringLiteral("Nothing was sent"), said) } : Posted());

        // The reply detail of an approved reply this computer posts carries the same Send.
        if (title != u"Send") {
            rig->review().setPeekApproved(true);
            rig->review().setFocusLeadID(rig->reviewQuery().reviewSendable().first().id);
            rig.settleViews();
            QVERIFY(rig.screen->detail());
            SendButton* detailSend = rig.screen->detail()->actionBar()->sendButton();
            QVERIFY(detailSend);
            QCOMPARE(detailSend->title(), title);
            QCOMPARE(detailSend->button()->isEnabled(), buttonOn);
            QVERIFY(!detailSend->shortcutAction());
            press("the reply detail's Send", buttonOn, [&] { detailSend->button()->click(); });
            rig->review().setPeekApproved(false);
            rig.settleViews();
        }

        // With nothing left to review, the all-done view says what is approved over its own Send.
        if (!sending) {
            QCOMPARE(rig.screen->content(), QStringLiteral("allDone"));
            AllDoneView& done = *rig.screen->allDoneView();
            QCOMPARE(done.doneState()->description(), sentence);
            QCOMPARE(done.sendButton()->isVisibleTo(&done), title != u"Send");
            QCOMPARE(done.sendButton()->title(), title);
            QCOMPARE(done.sendButton()->button()->isEnabled(), buttonOn);
            QVERIFY(
                screenshot(*rig.window, QStringLiteral("send-") + QString(state).replace(u' ', u'-'), theme()).saved);
            rig.settleViews();
            press("the all-done view's Send", buttonOn && title != u"Send",
                [&] { done.sendButton()->button()->click(); });
        }

        // A reply approved now counts among every product's approved replies that a run may take.
        rig.account->addLead(FakeAccount::lead(
            QStringLiteral("n"), QStringLiteral("p1"), QStringLiteral("hn"), QStringLiteral("new"), "Reply to n"));
        await(rig->reviewSync().refresh());
        rig->review().setFocusLeadID(QStringLiteral("n"));
        rig.settleViews();
        QVERIFY(rig.screen->detail() && rig.screen->detail()->lead().id == u"n");
        QAbstractButton* approve = rig.screen->detail()->actionBar()->button(QStringLiteral("Approve & Next"));
        QVERIFY(approve);
        approve->click();
        rig.settleViews();
        QCOMPARE(rig->notices().toast(), std::optional(approved));
        QVERIFY(!rig->notices().toastIsError());

        if (sending) {
            rig.ports().send->stopSending();
            rig.released.cancel();
            QVERIFY(rig.waitForRunEnd());
        }
        QCOMPARE(rig.claudePosts.size(), sending ? 1 : 0);
    }
};

QTEST_MAIN(TestSendDoors)
#include "tst_senddoors.moc"
