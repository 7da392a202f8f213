// A reply posted to a practice thread from the separate profile, the way the posting engine works
// a session: the framework's DriverClient runs our driver in embedded mode, the profile session
// opens the thread, the Reddit recipe finds the box and the button, the reply is typed, pressed
// and confirmed on the page, and the proof is a real PNG. Then the driver is killed right after a
// press: the reply is on the thread exactly once, and reading the thread after a restart shows it.
#include "Browser/PageGuard.h"
#include "Browser/ProfileBrowserSession.h"
#include "Browser/Recipes.h"
#include "DaemonProcess.h"
#include "Driver/DriverClient.h"
#include "PracticeServer.h"
#include "Sender/Squash.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <csignal>
#include <sys/types.h>

using namespace corvane;

namespace {

bool boxHolds(const PageSnapshot& page, const QString& probe)
{
    for (const PageRef& ref : page.refs)
        if (ref.role == u"textbox" && holdsProbe(ref.value.value_or(QString()), probe))
            return true;
    return false;
}

} // namespace

class TestPracticePost : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> m_home;
    test::PracticeServer m_practice;

    std::unique_ptr<DriverClient> driver()
    {
        return std::make_unique<DriverClient>(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());
    }

    // Up to the press: open, find the box, type, check it landed, find the button.
    PageRef typeReply(ProfileBrowserSession& session, const QUrl& thread, const QString& reply)
    {
        const auto recipe = corvane::recipe(Site::reddit);
        test::await(session.open(thread));
        PageSnapshot page = test::await(session.snapshot());
        [&] { QCOMPARE(PageGuard::check(page, std::nullopt), std::nullopt); }();
        const auto box = recipe->composer(page);
        [&] { QVERIFY(box); }();
        const QString typed = recipe->format(reply, box->richText);
        test::await(session.type(*box, typed));
        page = test::await(session.snapshot());
        [&] { QVERIFY(boxHolds(page, replyProbe(typed))); }();
        const auto submit = recipe->submit(page, recipe->composer(page).value_or(*box));
        [&] { QVERIFY(submit && !submit->disabled); }();
        return *submit;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<test::TestHome>();
        qputenv("CUA_DRIVER_HEADLESS", "1");
        QVERIFY(m_practice.listen());
    }

    void replyIsPostedConfirmedAndProved()
    {
        auto client = driver();
        ProfileBrowserSession session(*client, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")), nullptr,
            std::make_shared<TimerSleeper>(), SystemClock());
        test::await(session.start());
        const QString path = QStringLiteral("/r/SaaS/comments/p1/calendar_sync");
        const QString reply
            = QStringLiteral("Corvane's calendar sync does this.\n\n- two-way\n- free for one calendar");
        const PageRef submit = typeReply(session, QUrl(m_practice.baseUrl() + path), reply);
        test::await(session.click(submit));
        const QString probe = replyProbe(corvane::recipe(Site::reddit)->format(reply, false));
        bool confirmed = false;
        for (int reading = 0; reading < 8 && !confirmed; ++reading) {
            QTest::qWait(300);
            const PageSnapshot page = test::await(session.snapshot());
            QCOMPARE(PageGuard::check(page, reply), std::nullopt);
            confirmed = !boxHolds(page, probe) && holdsProbe(page.text, probe);
        }
        QVERIFY(confirmed);
        const QByteArray proof = test::await(session.screenshot());
        QVERIFY(proof.startsWith("\x89PNG"));
        QVERIFY(QImage::fromData(proof, "PNG").width() > 100);
        QCOMPARE(m_practice.postsTo(path).size(), 1);
        QVERIFY(squash(m_practice.postsTo(path).first().text).contains(squash(QStringLiteral("- two-way"))));
        test::await(session.close());
        client->stop();
    }

    void driverKilledAfterThePressPostsOnce()
    {
        const QString path = QStringLiteral("/r/SaaS/comments/p2/thread");
        const QString reply = QStringLiteral("Interrupted reply, posted once.");
        {
            auto client = driver();
            ProfileBrowserSession session(*client, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")), nullptr,
                std::make_shared<TimerSleeper>(), SystemClock());
            test::await(session.start());
            const PageRef submit = typeReply(session, QUrl(m_practice.baseUrl() + path), reply);
            test::await(session.click(submit));
            QTRY_COMPARE(m_practice.postsTo(path).size(), 1);
            // The driver dies the hard way, as in a crash: no goodbye to the browser.
            const qint64 daemon = test::daemonOf(client->socketPath());
            QVERIFY(daemon > 0);
            QCOMPARE(::kill(pid_t(daemon), SIGKILL), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!client->isRunning(), 15000);
        }
        // After a restart the thread shows the reply once; looking does not post.
        auto client = driver();
        ProfileBrowserSession session(*client, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")), nullptr,
            std::make_shared<TimerSleeper>(), SystemClock());
        test::await(session.start());
        test::await(session.open(QUrl(m_practice.baseUrl() + path)));
        const PageSnapshot page = test::await(session.snapshot());
        QCOMPARE(page.text.count(QStringLiteral("Interrupted reply, posted once.")), 1);
        QCOMPARE(m_practice.postsTo(path).size(), 1);
        test::await(session.close());
        client->stop();
    }
};

QTEST_GUILESS_MAIN(TestPracticePost)
#include "tst_practicepost.moc"
