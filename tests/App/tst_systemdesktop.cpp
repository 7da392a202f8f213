// Opening a web page through the desktop's opener (xdg-open) and telling whether a browser took it:
// a stand-in opener on the PATH plays each way it can go.
#include "Platform/SystemDesktop.h"
#include "TestSupport.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// The system desktop with the window operations no test here asks for.
class TestDesktop : public SystemDesktop {
public:
    using SystemDesktop::SystemDesktop;
    void bringToFront() override { }
    void setBadge(int) override { }
    void setAppearance(Appearance) override { }
};

} // namespace

class TestSystemDesktop : public QObject {
    Q_OBJECT
    QTemporaryDir bin;
    QByteArray path;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(bin.isValid());
        path = qgetenv("PATH");
        qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
    }
    void cleanupTestCase() { qputenv("PATH", path); }

    void aBrowserTookThePageOrNot_data()
    {
        QTest::addColumn<QByteArray>("opener");
        QTest::addColumn<int>("patienceMs");
        QTest::addColumn<bool>("taken");
        // A browser already running takes the page and the opener ends at once.
        QTest::newRow("handed over") << QByteArray("exit 0") << 20'000 << true;
        // The opener found no browser that would start (as xdg-open says with 3 or 4).
        QTest::newRow("no browser") << QByteArray("exit 3") << 20'000 << false;
        QTest::newRow("browser failed") << QByteArray("exit 4") << 20'000 << false;
        // The browser it started runs in its place for as long as the browser is open.
        QTest::newRow("still running") << QByteArray("exec sleep 5") << 300 << true;
    }

    void aBrowserTookThePageOrNot()
    {
        QFETCH(QByteArray, opener);
        QFETCH(int, patienceMs);
        QFETCH(bool, taken);
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\necho \"$1\" > \"$0.asked\"\n" + opener + '\n');
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);

        TestDesktop desktop{ std::chrono::milliseconds(patienceMs) };
        const QUrl page(QStringLiteral("https://corvane.app/device?code=WXYZ-1234"));
        QCOMPARE(await(desktop.openUrlChecked(page)), taken);
        QFile asked(script.fileName() + QStringLiteral(".asked"));
        QVERIFY(asked.open(QIODevice::ReadOnly));
        QCOMPARE(asked.readAll().trimmed(), page.toEncoded());
    }

    // A program started to outlive Corvane (the posting browser, a terminal) reads nothing from
    // and writes nothing into the terminal Corvane was started from.
    void aDetachedProgramKeepsOffTheTerminal()
    {
        const QString seen = bin.filePath(QStringLiteral("streams"));
        TestDesktop desktop;
        QVERIFY(desktop.startDetached(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"),
                QStringLiteral("streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2) && "
                               "echo \"$streams\" > \"$0\".part && mv \"$0\".part \"$0\""),
                seen }));
        QTRY_VERIFY(QFile::exists(seen));
        QFile streams(seen);
        QVERIFY(streams.open(QIODevice::ReadOnly));
        QCOMPARE(streams.readAll(), QByteArray("/dev/null\n/dev/null\n/dev/null\n"));
        QVERIFY(!desktop.startDetached(bin.filePath(QStringLiteral("no-such-program")), {}));
    }

    // An address the desktop never opens is not handed to the opener at all.
    void notAWebPage()
    {
        TestDesktop desktop(300ms);
        QVERIFY(!await(desktop.openUrlChecked(QUrl(QStringLiteral("file:///etc/passwd")))));
    }
};

QTEST_GUILESS_MAIN(TestSystemDesktop)
#include "tst_systemdesktop.moc"
