// Keep-awake: the logind idle-sleep lock taken and given back over a private bus that plays the
// system bus, with a fake logind that keeps each lock as long as its descriptor is open.
#include "FakeLogin1.h"
#include "Platform/LogindInhibitor.h"
#include "PrivateBus.h"

#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString reason = QStringLiteral("Corvane is posting your approved replies");

} // namespace

// The tests share one bus and one fake logind, while each builds its own inhibitor, so a test has
// to end with no lock held or the next one's lock counts are off.
class TestKeepAwake : public QObject {
    Q_OBJECT
    PrivateBus m_bus;
    // Built only once the bus runs; declared after m_bus, so it is destroyed before the bus it is
    // connected to.
    std::unique_ptr<FakeLogin1> m_login;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_bus.start());
        m_bus.useAsSystemBus();
        m_login = std::make_unique<FakeLogin1>(m_bus.connect(QStringLiteral("fake-login1")));
        QVERIFY(m_login->registered());
    }

    // The refusal test leaves this set, and the fake outlives each test.
    void init() { m_login->refuse = false; }

    void holdingTwiceTakesOneLockAndReleaseGivesItBack()
    {
        LogindInhibitor inhibitor;
        QSignalSpy answered(&inhibitor, &LogindInhibitor::answered);
        // The fake's count runs on across tests, so only the difference tells what this one asked
        // for.
        const int before = m_login->calls();
        inhibitor.hold(reason);
        inhibitor.hold(reason);
        QVERIFY(answered.wait());
        QVERIFY(inhibitor.isHeld());
        // The second hold came while the first was unanswered, this one comes with the lock held:
        // three holds, one call.
        inhibitor.hold(reason);
        QCOMPARE(m_login->calls() - before, 1);
        QCOMPARE(m_login->locks().size(), 1);
        const FakeLogin1::Lock& lock = m_login->locks().first();
        QCOMPARE(lock.what, QStringLiteral("idle:sleep"));
        QCOMPARE(lock.who, QStringLiteral("Corvane"));
        QCOMPARE(lock.why, reason);
        QCOMPARE(lock.mode, QStringLiteral("block"));

        inhibitor.release();
        QVERIFY(!inhibitor.isHeld());
        // The inhibitor lets go at once, but the fake learns of it through the event loop, hence
        // the wait.
        QTRY_VERIFY(m_login->locks().isEmpty());
        inhibitor.release();
        QVERIFY(!inhibitor.isHeld());
    }

    void releaseBeforeLogindAnswersLeavesNoLock()
    {
        LogindInhibitor inhibitor;
        QSignalSpy answered(&inhibitor, &LogindInhibitor::answered);
        inhibitor.hold(reason);
        // No event loop runs between the two calls, so the answer can only arrive after the
        // release.
        inhibitor.release();
        QVERIFY(answered.wait());
        // The late answer is still announced, as not held.
        QCOMPARE(answered.first().first().toBool(), false);
        QVERIFY(!inhibitor.isHeld());
        QTRY_VERIFY(m_login->locks().isEmpty());
    }

    void droppingTheGuardGivesTheLockBack()
    {
        {
            LogindInhibitor inhibitor;
            QSignalSpy answered(&inhibitor, &LogindInhibitor::answered);
            inhibitor.hold(reason);
            QVERIFY(answered.wait());
            // Shows there was a lock to lose; without it the check after the scope could pass on a
            // lock never taken.
            QCOMPARE(m_login->locks().size(), 1);
        }
        QTRY_VERIFY(m_login->locks().isEmpty());
    }

    void aRefusalOrNoLogindHoldsNothing()
    {
        m_login->refuse = true;
        LogindInhibitor refused;
        QSignalSpy refusedAnswer(&refused, &LogindInhibitor::answered);
        refused.hold(reason);
        QVERIFY(refusedAnswer.wait());
        QVERIFY(!refused.isHeld());
        QVERIFY(m_login->locks().isEmpty());

        // A second bus with no logind on it, handed over explicitly because the default one has
        // the fake.
        PrivateBus empty;
        QVERIFY(empty.start());
        LogindInhibitor alone(empty.connect(QStringLiteral("no-logind")));
        QSignalSpy aloneAnswer(&alone, &LogindInhibitor::answered);
        alone.hold(reason);
        QVERIFY(aloneAnswer.wait());
        QVERIFY(!alone.isHeld());
        alone.release();
    }
};

QTEST_GUILESS_MAIN(TestKeepAwake)
#include "tst_keepawake.moc"
