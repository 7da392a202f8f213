// Telling which program listens on the everyday browser's debugging port, as the Posting page asks
// every two seconds: a look just after another program came to listen there (the walk through
// every process's open files) against a look while the same one still does.
#include "Platform/PortListener.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTest>

using namespace corvane;

class BenchPortListener : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void afterTheListenerChanged()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        const int walksBefore = PortListener::walks().total;
        int looks = 0;
        QBENCHMARK
        {
            // A socket of its own each time: the one found last is no longer there.
            server.close();
            QVERIFY(server.listen(QHostAddress::LocalHost, port));
            QCOMPARE(PortListener::process(port), QCoreApplication::applicationPid());
            ++looks;
        }
        QCOMPARE(PortListener::walks().total - walksBefore, looks);
    }

    void whileTheSameOneListens()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        QCOMPARE(PortListener::process(port), QCoreApplication::applicationPid());
        const int walksBefore = PortListener::walks().total;
        QBENCHMARK
        {
            QCOMPARE(PortListener::process(port), QCoreApplication::applicationPid());
        }
        QCOMPARE(PortListener::walks().total, walksBefore);
    }
};

QTEST_GUILESS_MAIN(BenchPortListener)
#include "bench_portlistener.moc"
