// The launch's first load of the account, as the main window shows it when the web service fails
// it, and once a later pass of the five-minute loop loads it.
#include "Core/TimeOfDay.h"
#include "Model/NoticeState.h"
#include "Model/ReviewState.h"
#include "Screenshots.h"
#include "ShellRig.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Theme/Theme.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/Spinner.h"

#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

class TestFirstLoad : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // A launch whose first load fails says so where the replies would show, until a later pass
    // loads them: no spinner that promises them meanwhile.
    void aFailedLoadIsSaidUntilTheLeadsLoad_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("error");
        QTest::newRow("the service answers 500") << true << "Server said boom (500).";
        QTest::newRow("the service cannot be reached") << false << "Connection refused";
    }
    void aFailedLoadIsSaidUntilTheLeadsLoad()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, error);
        Theme theme(nullptr);
        ShellRig rig;
        // The service's address as the test has it now: nothing listens on port 9 of this computer.
        QUrl service = reachable ? rig.web->base() : QUrl(QStringLiteral("http://127.0.0.1:9/"));
        rig.services.makeAPI = [&service, network = rig.network](const QUrl&, APIClient::KeyProvider key) {
            return std::make_shared<APIClient>(service, network.get(), std::move(key));
        };
        rig.web->script("GET", QStringLiteral("api/me"), FakeAnswer::json(R"({"error":"boom"})", 500));
        rig.storeKey();
        // The tutorial's dock stays out of the picture.
        rig.tutorial->available = false;
        Shell& shell = rig.makeShell(Screens::built());
        MainWindow& window = shell.window();
        window.resize(1100, 720);
        // The launch's update check, after its refresh, answers when the test says.
        rig.web->hold("GET", QStringLiteral("update.json"));
        shell.launch();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* review = window.findChild<ReviewScreen*>();
        QVERIFY(review && review->isVisible());

        // Said at once; the time of the next try once the launch is done and the loop waits for it.
        const QString failed = QStringLiteral("Couldn't load your replies: ") + error
            + (error.endsWith(u'.') ? QString() : QStringLiteral("."));
        QTRY_COMPARE(rig.web->heldCount(), 1);
        ShellRig::settleViews();
        QCOMPARE(review->content(), QStringLiteral("loadFailed"));
        QCOMPARE(review->loadFailedLine()->text(), failed);
        rig.web->stopHolding();
        QTRY_VERIFY(rig.sleeper->waitingFor(300s));
        ShellRig::settleViews();
        QCOMPARE(review->content(), QStringLiteral("loadFailed"));
        QCOMPARE(review->loadFailedLine()->text(),
            failed + QStringLiteral(" Trying again at ") + timeOfDay(rig->now().addSecs(300)) + u'.');
        QVERIFY(review->loadFailedLine()->isVisible());
        for (Spinner* spinner : review->findChildren<Spinner*>())
            QVERIFY(!spinner->isVisible());
        QCOMPARE(rig->notices().toast(), std::optional(QStringLiteral("Couldn't refresh: ") + error));
        if (reachable)
            QVERIFY(screenshot(window, QStringLiteral("review-load-failed"), theme).saved);

        // The line outlasts the toast. The next pass, five minutes on, is loading again while it
        // waits for the service, then loads the leads, and the line is gone.
        rig->notices().setToast(std::nullopt);
        ShellRig::settleViews();
        QCOMPARE(review->content(), QStringLiteral("loadFailed"));
        rig.web->resetScripts();
        service = rig.web->base();
        rig.web->hold("GET", QStringLiteral("api/me"));
        rig.sleeper->advance(300s);
        QTRY_COMPARE(rig.web->heldCount(), 1);
        ShellRig::settleViews();
        QCOMPARE(review->content(), QStringLiteral("loading"));
        rig.web->stopHolding();
        QTRY_VERIFY(rig->review().lastRefresh());
        ShellRig::settleViews();
        QCOMPARE(review->content(), QStringLiteral("list"));
        QVERIFY(!review->loadFailedLine()->isVisible());
    }
};

QTEST_MAIN(TestFirstLoad)
#include "tst_firstload.moc"
