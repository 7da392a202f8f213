// A task that nothing awaits: what it throws is logged, and it runs to its end after its caller
// moved on.
#include "Core/DetachedTask.h"
#include "Core/Error.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using namespace corvane;

namespace {

class Refused : public Error {
public:
    QString errorDescription() const override { return QStringLiteral("The server said no."); }
};

// The timer suspends the task before it sets the flag or throws, so by then runDetached has
// returned and no caller is left to catch anything. Each kind from 0 to 2 throws a different type;
// 3 falls through to the co_return, whose result nobody reads. The flag is held by reference, so
// the test must wait for it before its local goes away.
QCoro::Task<int> throwsLater(bool& reached, int kind)
{
    QTimer timer;
    timer.start(10);
    co_await timer;
    reached = true;
    if (kind == 0)
        throw Refused();
    if (kind == 1)
        throw std::runtime_error("disk gone");
    if (kind == 2)
        throw 42;
    co_return 7;
}

} // namespace

class TestDetached : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whatADroppedTaskThrowsIsLogged_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("logged");
        QTest::newRow("own error") << 0 << QStringLiteral("Saving the thing stopped: The server said no.");
        QTest::newRow("std exception") << 1 << QStringLiteral("Saving the thing stopped: disk gone");
        QTest::newRow("anything else") << 2 << QStringLiteral("Saving the thing stopped on an error of unknown kind");
        QTest::newRow("no error") << 3 << QString();
    }

    void whatADroppedTaskThrowsIsLogged()
    {
        QFETCH(int, kind);
        QFETCH(QString, logged);
        // This must be set up before the task starts. ignoreMessage also fails the test when the
        // line never comes, so a lost error can't pass unnoticed.
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(logged));
        else
            QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        bool reached = false;
        runDetached(throwsLater(reached, kind), "Saving the thing");
        QVERIFY(!reached);
        QTRY_VERIFY(reached);
        // The log line comes on the same turn as the throw.
        QTest::qWait(0);
    }
};

QTEST_GUILESS_MAIN(TestDetached)
#include "tst_detached.moc"
