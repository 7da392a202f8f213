// The state objects' fields, each declared on one line: the setter tells its own signal once per
// real change, and that signal is one Qt knows, so queued connections and spies reach it.
#include "Model/AccountState.h"
#include "Model/NavigationState.h"
#include "Model/ReviewState.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;

class TestStateFields : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aSetterTellsOnlyARealChange()
    {
        NavigationState navigation;
        AccountState account;
        ReviewState review;
        QSignalSpy screen(&navigation, &NavigationState::screenChanged);
        QSignalSpy email(&account, &AccountState::emailChanged);
        QSignalSpy skips(&review, &ReviewState::localSkipsChanged);
        QSignalSpy products(&review, &ReviewState::productsChanged);
        // A spy that failed to connect would count 0 for good, and the checks for silence below
        // would pass without testing anything.
        QVERIFY(screen.isValid() && email.isValid() && skips.isValid() && products.isValid());

        // These are the values the new objects already hold, so none of the three setters may
        // signal.
        navigation.setScreen(Screen::review);
        account.setEmail(std::nullopt);
        review.setLocalSkips({});
        // Counts can't be negative, so a sum of 0 means that each is 0.
        QCOMPARE(screen.count() + email.count() + skips.count(), 0);

        navigation.setScreen(Screen::sent);
        account.setEmail(QStringLiteral("a@example.com"));
        review.setLocalSkips({ QStringLiteral("x") });
        // The same values again: each count must stay at 1 from the first change.
        navigation.setScreen(Screen::sent);
        account.setEmail(QStringLiteral("a@example.com"));
        review.setLocalSkips({ QStringLiteral("x") });
        QCOMPARE(screen.count(), 1);
        QCOMPARE(email.count(), 1);
        QCOMPARE(skips.count(), 1);
        QCOMPARE(navigation.screen(), Screen::sent);
        QCOMPARE(account.email(), std::optional<QString>(QStringLiteral("a@example.com")));
        QCOMPARE(review.localSkips(), QSet<QString>{ QStringLiteral("x") });
        // The products were never set, so changing another field of the same object must not set
        // off their signal.
        QCOMPARE(products.count(), 0);
    }

    void theChangeSignalIsAQtSignal()
    {
        // For a member function that Qt's meta-object system doesn't know as a signal, fromSignal
        // returns an invalid method.
        const QMetaMethod signal = QMetaMethod::fromSignal(&ReviewState::focusLeadIDChanged);
        QVERIFY(signal.isValid());
        QCOMPARE(signal.methodType(), QMetaMethod::Signal);

        ReviewState review;
        int told = 0;
        connect(
            &review, &ReviewState::focusLeadIDChanged, this, [&told] { ++told; }, Qt::QueuedConnection);
        review.setFocusLeadID(QStringLiteral("a"));
        // A queued call waits for the event loop, which hasn't run yet; the retry below runs it.
        QCOMPARE(told, 0);
        QTRY_COMPARE(told, 1);
    }
};

QTEST_GUILESS_MAIN(TestStateFields)
#include "tst_statefields.moc"
