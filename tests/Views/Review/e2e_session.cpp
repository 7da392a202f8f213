// A review session through the widgets with nothing of posting stood in for: the review screen on
// a model joined to the real posting service, our browser driver and headless Chromium on the
// practice pages. Three replies approved by key, one skipped and taken back, the Send button
// pressed, and the run panel followed until the run is over; each reply is on its practice thread
// once. Screenshots of each state go to CORVANE_SCREENSHOTS.
#include "Model/NoticeState.h"
#include "PostingRig.h"
#include "PracticeServer.h"
#include "ReviewRig.h"
#include "Screenshots.h"
#include "Sender/RunJournal.h"
#include "Views/ReviewScreen/NoticesArea.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/ReviewScreen/RunPanel.h"
#include "Views/ReviewScreen/SendButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// The posting rig on the real driver and the system's time, in practice mode with the own
// profile, terms needing no answer there and the browser already chosen; no spacing between posts,
// so the run does not wait minutes between its replies.
struct SessionRig : PostingRig {
    explicit SessionRig(const PracticeServer& practice)
    {
        services.clock = std::make_shared<SystemClock>();
        services.sleeper = std::make_shared<TimerSleeper>();
        QFile::remove(programDir.filePath(QStringLiteral("Driver/cua-driver")));
        QFile::link(QStringLiteral(CUA_DRIVER_PATH), programDir.filePath(QStringLiteral("Driver/cua-driver")));
        parts.practiceBase = QUrl(practice.baseUrl());
        make();
        storeKey(QStringLiteral("key-1"), QStringLiteral("staging"));
        model().updatePrefs([](Prefs& prefs) {
            prefs.testMode = true;
            prefs.browserChosen = true;
            prefs.autoPost = false;
            prefs.browser = BrowserChoice::corvaneProfile(QStringLiteral("Corvane"));
            Limits limits;
            for (const Site site : allSites)
                limits.sites.insert(site, SiteLimit{ 10, 0, std::nullopt });
            prefs.limits = limits;
        });
    }

    // Five Reddit threads waiting for review, each in a community of its own so none waits for
    // another's community gap.
    void seedThreads()
    {
        account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        const QStringList communities{ QStringLiteral("SaaS"), QStringLiteral("startups"), QStringLiteral("sales"),
            QStringLiteral("smallbusiness"), QStringLiteral("Entrepreneur") };
        for (int i = 0; i < communities.size(); ++i) {
            const QString id = QStringLiteral("t") + QString::number(i + 1);
            QJsonObject lead = FakeAccount::lead(id, QStringLiteral("p1"), QStringLiteral("reddit"),
                QStringLiteral("new"), QStringLiteral("Reply to ") + id, 5 - i);
            lead.insert(QStringLiteral("url"),
                QStringLiteral("https://www.reddit.com/r/") + communities.at(i) + QStringLiteral("/comments/") + id
                    + QStringLiteral("/thread/"));
            lead.insert(QStringLiteral("title"), QStringLiteral("Thread ") + id);
            account->addLead(lead);
        }
        signInAndRefresh();
        web->clearRequests();
    }

    QString thread(const QString& id) const
    {
        const QString community = account->findLead(id).value(QStringLiteral("url")).toString().section(u'/', 4, 4);
        return QStringLiteral("/r/") + community + QStringLiteral("/comments/") + id + QStringLiteral("/thread");
    }
};

void settle(SessionRig& rig)
{
    rig.settle();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QString shown(SessionRig& rig, ReviewScreen&)
{
    settle(rig);
    const std::optional<Lead> lead = rig->reviewNavigation().current();
    return lead ? lead->id : QString();
}

void press(SessionRig& rig, ReviewScreen& screen, Qt::Key key)
{
    settle(rig);
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &screen)
        target = &screen;
    QTest::keyClick(target, key);
    settle(rig);
}

void shoot(SessionRig& rig, ReviewScreen& screen, const QString& name)
{
    settle(rig);
    QVERIFY2(screenshot(screen, QStringLiteral("review-practice-") + name, theme()).saved, qPrintable(name));
}

} // namespace

class TestPracticeSession : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    PracticeServer m_practice;

private Q_SLOTS:
    void initTestCase()
    {
        home = std::make_unique<TestHome>();
        theme();
        qputenv("CUA_DRIVER_HEADLESS", "1");
        QVERIFY(m_practice.listen());
    }

    void approveSkipUndoSendAndFollowTheRun()
    {
        SessionRig rig(m_practice);
        rig.seedThreads();
        AppModel& m = rig.model();
        ReviewScreen screen(m.review(), m.finding(), m.posting(), m.navigation(), m.preferences(), m.notices(),
            m.services(), m.accountController(), m.reviewQuery(), m.reviewNavigation(), m.reviewController(),
            m.findController(), m.settingsController());
        screen.resize(1100, 720);
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        shoot(rig, screen, QStringLiteral("list"));
        QCOMPARE(screen.subtitle(), QStringLiteral("5 to review"));

        // Three approved by key, one after the other.
        QStringList approved;
        for (int i = 0; i < 3; ++i) {
            approved.append(shown(rig, screen));
            press(rig, screen, Qt::Key_A);
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                settle(rig);
                return screen.subtitle() == QStringLiteral("2 to review \u00B7 3 approved");
            },
            10000));
        const QString last = shown(rig, screen);
        QVERIFY(!approved.contains(last));

        // The fourth skipped and taken back by key (the fifth keeps the screen from being all done,
        // where the keys are off): it is waiting for review again, on the server too.
        press(rig, screen, Qt::Key_S);
        QVERIFY(QTest::qWaitFor(
            [&] { return rig.account->findLead(last).value(QStringLiteral("status")).toString() == u"skipped"; },
            10000));
        press(rig, screen, Qt::Key_U);
        QVERIFY(QTest::qWaitFor(
            [&] { return rig.account->findLead(last).value(QStringLiteral("status")).toString() != u"skipped"; },
            10000));
        QCOMPARE(shown(rig, screen), last);
        shoot(rig, screen, QStringLiteral("approved"));

        // Send: the real service takes the three approved replies.
        QCOMPARE(screen.sendButton()->title(), QStringLiteral("Send 3 Approved"));
        screen.sendButton()->button()->click();
        settle(rig);
        QVERIFY2(rig.state().isSending(), qPrintable(rig->notices().toast().value_or(QString())));
        QVERIFY(rig->journal().state().active);
        RunPanel* panel = screen.notices()->runPanel();
        QVERIFY(panel);
        QVERIFY(QTest::qWaitFor(
            [&] {
                settle(rig);
                return panel->titleText().startsWith(QStringLiteral("Posting "));
            },
            60000));
        shoot(rig, screen, QStringLiteral("posting"));

        QVERIFY(QTest::qWaitFor([&] { return !rig.state().isSending(); }, 240000));
        QVERIFY(rig.settle());
        settle(rig);
        QCOMPARE(rig.state().lastRunEnd(), std::optional(RunEnd::finished(3, 3)));
        QCOMPARE(panel->titleText(), QStringLiteral("Posted all 3"));
        shoot(rig, screen, QStringLiteral("posted"));
        for (const QString& id : approved)
            QCOMPARE(m_practice.postsTo(rig.thread(id)).size(), 1);
        QVERIFY(m_practice.postsTo(rig.thread(last)).isEmpty());
        QVERIFY(!rig->journal().state().active);
        QCOMPARE(screen.subtitle(), QStringLiteral("2 to review"));

        // A clean finish clears itself from the screen after its short wait.
        QVERIFY(QTest::qWaitFor(
            [&] {
                settle(rig);
                return !screen.notices()->runPanel() || !screen.notices()->runPanel()->isVisible();
            },
            20000));
    }
};

QTEST_MAIN(TestPracticeSession)
#include "e2e_session.moc"
