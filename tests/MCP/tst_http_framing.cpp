/*
 * Checks how the loopback HTTP server frames requests and answers, and when it drops a connection.
 * Parsing and serializing are called directly; the other tests start a server in this process with
 * startServer(), usually under limits small enough to reach, and talk to it through raw sockets.
 * Server and clients share one thread, so the server advances only while a wait runs the event
 * loop. The recorder is the handler behind every server here: its request list shows what got
 * through, and emitting its signal lets held requests finish.
 */
#include "MCP/LoopbackHTTPServer.h"
#include "RawClient.h"
#include "TestSupport.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <sys/resource.h>
#include <unistd.h>

using namespace corvane;
using test::RawClient;

namespace {

using Headers = QMap<QString, QString>;

// Records what the handler saw; answers 200 with the request's body, or waits for `release`
// first when the path is "/hold".
class Recorder : public QObject {
    Q_OBJECT
public:
    // Grows as soon as a request reaches the handler, before any hold, so its size tells a test
    // that a held request is really being handled.
    QList<HTTPRequest> requests;
    // The same answer goes out whatever the request was, which is why the tests recognise a
    // complete answer by its ending in "done".
    HTTPResponse answer{ 200, { { QStringLiteral("content-type"), QStringLiteral("text/plain") } },
        QByteArray("done") };

    LoopbackHTTPServer::Handler handler()
    {
        // The handler keeps a plain pointer to this recorder, so the recorder must outlive the
        // server that calls it.
        return [this](HTTPRequest request) { return handle(std::move(request)); };
    }

    QCoro::Task<HTTPResponse> handle(HTTPRequest request)
    {
        requests.append(request);
        // The coroutine connects to the signal only here, so an emission before this point is
        // lost. Tests therefore wait for the request to show up in the list before they emit. One
        // emission resumes every request held at that moment.
        if (request.path == u"/hold")
            co_await qCoro(this, &Recorder::released);
        co_return HTTPResponse(answer); // a copy: QCoro 0.8 moves from a co_returned lvalue
    }

Q_SIGNALS:
    void released();
};

// 63 bytes in all, a 58-byte head and a 5-byte body. Tests cut it short, double it or use its size
// as a read limit.
const QByteArray simpleRequest = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello";

} // namespace

// Qt Test runs the private slots in the order they are declared; a slot ending in _data is not a
// test itself but supplies the rows for the slot it is named after.
class TestHTTPFraming : public QObject {
    Q_OBJECT

    Recorder recorder;
    // Declared after the recorder and so destroyed before it, which keeps the handler's pointer
    // valid for the server's whole life.
    std::unique_ptr<LoopbackHTTPServer> server;

    // Port 0 lets the system choose a free port, and the number actually bound is returned. The
    // list is cleared first, so the counts in each test start at zero.
    quint16 startServer(HTTPLimits limits = {})
    {
        recorder.requests.clear();
        server = std::make_unique<LoopbackHTTPServer>(0, recorder.handler(), limits);
        server->start();
        return server->listeningPort();
    }

private Q_SLOTS:
    // Runs after every test and every data row, also after a failed one, so no connection or limit
    // carries over to the next.
    void cleanup() { server.reset(); }

    // A row with `complete` false expects no request at all, so its remaining columns are left
    // empty and never compared. The parser gives the same empty result for bytes that need more to
    // follow and for bytes that can never become a request.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Headers>("headers");

        const Headers lengthFive{ { QStringLiteral("content-length"), QStringLiteral("5") } };
        QTest::newRow("no blank line yet") << QByteArray("POST /mcp HTTP/1.1\r\nContent-Length: 5\r\n") << false
                                           << QString() << QString() << QByteArray() << Headers();
        QTest::newRow("body not all there") << QByteArray("POST /mcp HTTP/1.1\r\nContent-Length: 5\r\n\r\nhell")
                                            << false << QString() << QString() << QByteArray() << Headers();
        // Header names come out in lower case, so a lookup needs one spelling only.
        QTest::newRow("mixed-case length, no space")
            << QByteArray("POST /mcp HTTP/1.1\r\ncOnTeNt-LeNgTh:5\r\n\r\nhello") << true << "POST"
            << "/mcp" << QByteArray("hello") << lengthFive;
        QTest::newRow("bytes after the body are ignored")
            << QByteArray("POST /mcp HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloGET / HTTP/1.1\r\n\r\n") << true
            << "POST"
            << "/mcp" << QByteArray("hello") << lengthFive;
        // Only Content-Length announces a body, so without one the request is complete at the
        // blank line and whatever follows is not part of it. The query stays in the path.
        QTest::newRow("no length: empty body at once")
            << QByteArray("GET /mcp?x=1 HTTP/1.1\r\n\r\nignored") << true << "GET"
            << "/mcp?x=1" << QByteArray() << Headers();
        QTest::newRow("chunked coding is not read")
            << QByteArray("POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n") << true
            << "POST"
            << "/mcp" << QByteArray() << Headers{ { QStringLiteral("transfer-encoding"), QStringLiteral("chunked") } };
        // Two pieces on the request line are enough: the version may be missing, and runs of
        // spaces do not produce empty pieces.
        QTest::newRow("case of the method is kept, extra spaces dropped")
            << QByteArray("post   /mcp\r\n\r\n") << true << "post"
            << "/mcp" << QByteArray() << Headers();
        // The value is split off at the first colon only, so "two: three" keeps its own; the
        // second x-a replaces the first instead of being joined to it.
        QTest::newRow("values trimmed of spaces and tabs, later line wins, lines without colon skipped")
            << QByteArray("POST /mcp HTTP/1.1\r\nX-A: \t one \t\r\nno colon here\r\nx-a:\ttwo: three \r\n\r\n") << true
            << "POST"
            << "/mcp" << QByteArray() << Headers{ { QStringLiteral("x-a"), QStringLiteral("two: three") } };
        QTest::newRow("plus sign in the length")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: +2\r\n\r\nhi") << true << "POST"
            << "/" << QByteArray("hi") << Headers{ { QStringLiteral("content-length"), QStringLiteral("+2") } };
        QTest::newRow("negative length reads no body")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: -20\r\n\r\nhi") << true << "POST"
            << "/" << QByteArray() << Headers{ { QStringLiteral("content-length"), QStringLiteral("-20") } };
        QTest::newRow("length that is no number counts as none")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\nhello") << true << "POST"
            << "/" << QByteArray() << Headers{ { QStringLiteral("content-length"), QStringLiteral("5x") } };
        // Too large a number is not treated like "5x" above: it still announces a body, one that
        // can never be complete, so the five bytes present must not be passed on as the request.
        QTest::newRow("length beyond any buffer never completes")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\nhello") << false
            << QString() << QString() << QByteArray() << Headers();
        QTest::newRow("request line of one piece")
            << QByteArray("POST\r\n\r\n") << false << QString() << QString() << QByteArray() << Headers();
        // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so the head cannot be decoded.
        QTest::newRow("head that is not UTF-8") << QByteArray("POST /\xff\xfe HTTP/1.1\r\n\r\n") << false << QString()
                                                << QString() << QByteArray() << Headers();
    }

    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, complete);
        // Static and given the whole buffer each time, so this test needs neither a server nor a
        // socket.
        const std::optional<HTTPRequest> request = LoopbackHTTPServer::parse(bytes);
        QCOMPARE(request.has_value(), complete);
        if (!complete)
            return;
        QTEST(request->method, "method");
        QTEST(request->path, "path");
        QTEST(request->body, "body");
        QTEST(request->headers, "headers");
    }

    // Each known status has its own phrase; the last row pins the fallback, where the number is
    // sent as given and the phrase is "OK".
    void responseHead_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("200") << 200 << QByteArray("HTTP/1.1 200 OK\r\n");
        QTest::newRow("202") << 202 << QByteArray("HTTP/1.1 202 Accepted\r\n");
        QTest::newRow("204") << 204 << QByteArray("HTTP/1.1 204 No Content\r\n");
        QTest::newRow("400") << 400 << QByteArray("HTTP/1.1 400 Bad Request\r\n");
        QTest::newRow("401") << 401 << QByteArray("HTTP/1.1 401 Unauthorized\r\n");
        QTest::newRow("403") << 403 << QByteArray("HTTP/1.1 403 Forbidden\r\n");
        QTest::newRow("404") << 404 << QByteArray("HTTP/1.1 404 Not Found\r\n");
        QTest::newRow("405") << 405 << QByteArray("HTTP/1.1 405 Method Not Allowed\r\n");
        QTest::newRow("503 has no phrase of its own") << 503 << QByteArray("HTTP/1.1 503 OK\r\n");
    }

    void responseHead()
    {
        QFETCH(int, status);
        // Whatever the handler says about these three, the server's own values go out.
        const HTTPResponse response{ status,
            { { QStringLiteral("Connection"), QStringLiteral("keep-alive") },
                { QStringLiteral("content-length"), QStringLiteral("999") },
                { QStringLiteral("cache-control"), QStringLiteral("max-age=60") },
                { QStringLiteral("x-extra"), QStringLiteral("kept") } },
            QByteArray("body") };
        const QByteArray wire = response.serialized();
        QFETCH(QByteArray, statusLine);
        QVERIFY(wire.startsWith(statusLine));
        // Keeps the line end of the last header but not the blank line. Splitting at the newline
        // then leaves the status line in front and an empty piece at the back, which are both
        // removed, and every header line still ends in its carriage return.
        const QByteArray head = wire.left(wire.indexOf("\r\n\r\n") + 2);
        QList<QByteArray> lines = head.split('\n');
        lines.removeFirst();
        lines.removeLast();
        // The order of the headers is not part of what is checked. Comparing the whole sorted list
        // also proves that none of the handler's values went out beside the server's: the length
        // is 4 for "body", and 999 is gone.
        std::sort(lines.begin(), lines.end());
        const QList<QByteArray> expected{ "cache-control: no-store\r", "connection: close\r", "content-length: 4\r",
            "x-extra: kept\r" };
        QCOMPARE(lines, expected);
        QVERIFY(wire.endsWith("\r\n\r\nbody"));
    }

    void jsonResponse()
    {
        // Keys are written in sorted order, so "a" comes before "b" although it was given second,
        // and the slash is not escaped.
        const HTTPResponse ok
            = HTTPResponse::json(201, JSON::object({ { QStringLiteral("b"), 1 }, { QStringLiteral("a"), "x/y" } }));
        QCOMPARE(ok.status, 201);
        QCOMPARE(ok.body, QByteArray(R"({"a":"x/y","b":1})"));
        QCOMPARE(ok.headers, (Headers{ { QStringLiteral("content-type"), QStringLiteral("application/json") } }));
        // JSON has no way to write infinity. The encoding fails, which leaves the body empty while
        // the status stays as requested.
        const HTTPResponse broken = HTTPResponse::json(200, JSON(std::numeric_limits<double>::infinity()));
        QCOMPARE(broken.status, 200);
        QVERIFY(broken.body.isEmpty());
    }

    void answersOnceEverythingArrivedByteByByte()
    {
        const quint16 port = startServer();
        RawClient client(port);
        for (qsizetype i = 0; i < simpleRequest.size(); ++i) {
            QVERIFY(client.send(simpleRequest.mid(i, 1)));
            // Loopback delivers at once: one pass of the event loop lets the server read the byte.
            QCoreApplication::processEvents();
            // The last byte is left out because the server may rightly have called the handler in
            // that very pass.
            if (i + 1 < simpleRequest.size())
                QVERIFY2(recorder.requests.isEmpty(), "answered before the whole body arrived");
        }
        QVERIFY(client.waitClosed());
        QCOMPARE(recorder.requests.size(), 1);
        QCOMPARE(recorder.requests[0].body, QByteArray("hello"));
        QVERIFY(client.received().startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(client.received().endsWith("\r\n\r\ndone"));
    }

    // The end of the client's sending arrives right behind a complete request. It must be read as
    // "nothing more to come", not as a client that has gone away.
    void halfClosedClientStillGetsItsAnswer()
    {
        const quint16 port = startServer();
        RawClient client(port);
        QVERIFY(client.send(simpleRequest));
        client.shutdownWrite();
        QVERIFY(client.waitClosed());
        QVERIFY(client.received().endsWith("\r\n\r\ndone"));
    }

    // Four of the five body bytes arrive and then the sending side ends, so the fifth can never
    // come. The connection closes without an answer, and the handler never sees the partial
    // request.
    void halfCloseBeforeTheRequestIsCompleteGetsNothing()
    {
        const quint16 port = startServer();
        RawClient client(port);
        QVERIFY(client.send(simpleRequest.chopped(1)));
        client.shutdownWrite();
        QVERIFY(client.waitClosed());
        QVERIFY(client.received().isEmpty());
        QVERIFY(recorder.requests.isEmpty());
    }

    // Both requests are sent together, so the second may already be in the server's buffer when
    // the first is answered. Exactly one status line may come back.
    void secondRequestOnOneConnectionIsNotAnswered()
    {
        const quint16 port = startServer();
        RawClient client(port);
        QVERIFY(client.send(simpleRequest + simpleRequest));
        QVERIFY(client.waitClosed());
        QCOMPARE(client.received().count("HTTP/1.1 "), 1);
        QCOMPARE(recorder.requests.size(), 1);
    }

    // Closing a TCP socket that still has unread input makes the kernel send a reset, which can
    // destroy an answer the client has not read yet. The leftovers therefore have to be drained
    // before the close.
    void unreadBytesAfterTheRequestDoNotCostTheAnswer()
    {
        // More than one read's worth after the request: the answer still comes whole, and the
        // connection goes once the leftovers are drained.
        HTTPLimits limits;
        limits.lingerTime = std::chrono::milliseconds(100);
        const quint16 port = startServer(limits);
        RawClient client(port);
        QVERIFY(client.send(simpleRequest + QByteArray(3 * 1'048'576, 'x')));
        QVERIFY(client.waitClosed());
        QVERIFY(client.received().startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(client.received().endsWith("\r\n\r\ndone"));
        QCOMPARE(recorder.requests.size(), 1);
        // The client sees the end of the answer before the server lets go of the connection, so
        // the count is polled instead of compared once.
        QTRY_COMPARE(server->openConnections(), 0);
    }

    void oversizedBufferIsDropped_data()
    {
        QTest::addColumn<int>("maxBuffer");
        QTest::newRow("small limit") << 64;
        QTest::newRow("the real 4 MiB") << 4'194'304;
    }

    void oversizedBufferIsDropped()
    {
        QFETCH(int, maxBuffer);
        HTTPLimits limits;
        limits.maxBuffer = maxBuffer;
        const quint16 port = startServer(limits);

        // Exactly at the limit the connection keeps reading and the request is answered.
        RawClient atLimit(port);
        QByteArray head = "POST /mcp HTTP/1.1\r\nx: ";
        // Pads the head to exactly the limit: with 64 bytes, 23 are fixed text and 41 are padding.
        // There is no blank line yet, so the request is still unfinished.
        head += QByteArray(maxBuffer - head.size(), 'a');
        QVERIFY(atLimit.send(head));
        QVERIFY(!atLimit.waitClosed(50));
        // These four bytes take the buffer past the limit, 68 against 64, but they also finish the
        // request. A complete request is answered; the limit drops only what is still incomplete.
        QVERIFY(atLimit.send("\r\n\r\n"));
        QVERIFY(atLimit.waitClosed());
        QVERIFY(atLimit.received().startsWith("HTTP/1.1 200 OK"));

        // One byte more and it is closed without an answer.
        RawClient over(port);
        QVERIFY(over.send(head + 'a'));
        QVERIFY(over.waitClosed());
        QVERIFY(over.received().isEmpty());
        // The one request is the client's that stopped at the limit; the one that went over never
        // reached the handler.
        QCOMPARE(recorder.requests.size(), 1);
    }

    // One client sends nothing and the other stops inside its head; the deadline has to end both,
    // without an answer to either.
    void incompleteRequestIsClosedAtTheDeadline()
    {
        HTTPLimits limits;
        limits.requestDeadline = std::chrono::milliseconds(100);
        const quint16 port = startServer(limits);
        RawClient silent(port);
        RawClient slow(port);
        QVERIFY(slow.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
        QVERIFY(silent.waitClosed(3000));
        QVERIFY(slow.waitClosed(3000));
        QVERIFY(silent.received().isEmpty());
        QVERIFY(slow.received().isEmpty());
        QCOMPARE(server->openConnections(), 0);
    }

    // The order of giving way is checked one step at a time: a partial head, then a partial body,
    // then a silent connection. After each step the survivors are checked too, since dropping one
    // too many would also make room.
    void atTheCapTheOldestUnfinishedRequestMakesRoom()
    {
        HTTPLimits limits;
        limits.maxConnections = 3;
        limits.headDeadline = limits.requestDeadline = std::chrono::minutes(1); // only the cap closes here
        const quint16 port = startServer(limits);
        RawClient trickledBody(port);
        QVERIFY(trickledBody.send("POST /mcp HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc"));
        RawClient silent(port);
        QTRY_COMPARE(server->openConnections(), 2);

        // One below the cap nobody is dropped.
        QVERIFY(test::exchange(port, simpleRequest).endsWith("done"));
        QVERIFY(!trickledBody.waitClosed(50));
        // The 50 ms spent on the other client ran the event loop for this one as well, so a single
        // look is enough.
        QVERIFY(!silent.waitClosed(0));

        // At the cap a part of a head goes first, even the youngest: a well-behaved client sends
        // its whole request at once.
        RawClient stalledHead(port);
        QVERIFY(stalledHead.send("POST /mcp HTTP/1.1\r\nHost: 1"));
        QTRY_COMPARE(server->openConnections(), 3);
        QVERIFY(test::exchange(port, simpleRequest).endsWith("done"));
        QVERIFY(stalledHead.waitClosed());
        QVERIFY(stalledHead.received().isEmpty());
        QVERIFY(!trickledBody.waitClosed(50));

        // Then a trickled body; never a request being handled.
        RawClient held(port);
        QVERIFY(held.send("POST /hold HTTP/1.1\r\n\r\n"));
        // Two exchanges and the held request make three. Waiting for the third ensures it is being
        // handled, and so protected, before the next newcomer needs a slot.
        QTRY_COMPARE(recorder.requests.size(), 3);
        QVERIFY(test::exchange(port, simpleRequest).endsWith("done"));
        QVERIFY(trickledBody.waitClosed());
        QVERIFY(trickledBody.received().isEmpty());
        QVERIFY(!silent.waitClosed(50));

        // A connection that has sent nothing yet goes last, the oldest first.
        RawClient alsoSilent(port);
        // The held request and the two silent connections now fill all three slots, so the
        // exchange below has to push out the older silent one.
        QTRY_COMPARE(server->openConnections(), 3);
        QVERIFY(test::exchange(port, simpleRequest).endsWith("done"));
        QVERIFY(silent.waitClosed());
        QVERIFY(!alsoSilent.waitClosed(50));

        // By now the held request has outlived two evictions, and it still gets its whole answer.
        Q_EMIT recorder.released();
        QVERIFY(held.waitClosed());
        QVERIFY(held.received().endsWith("done"));
    }

    void requestsBeingHandledAreNeverCut()
    {
        HTTPLimits limits;
        limits.maxConnections = 2;
        const quint16 port = startServer(limits);
        RawClient first(port);
        RawClient second(port);
        QVERIFY(first.send("POST /hold HTTP/1.1\r\n\r\n"));
        QVERIFY(second.send("POST /hold HTTP/1.1\r\n\r\n"));
        QTRY_COMPARE(recorder.requests.size(), 2);

        // Every slot is taken by a request being handled: the newcomer is the one turned away.
        RawClient third(port);
        // The result is not checked, because the server may close the connection before or while
        // these bytes are sent. What counts is that it closes without an answer.
        third.send(simpleRequest);
        QVERIFY(third.waitClosed());
        QVERIFY(third.received().isEmpty());

        Q_EMIT recorder.released();
        QVERIFY(first.waitClosed());
        QVERIFY(second.waitClosed());
        QVERIFY(first.received().endsWith("done"));
        QVERIFY(second.received().endsWith("done"));
        // Both slots must come free again once the answers are out; the exchange that follows
        // shows that the server still accepts clients after being full.
        QTRY_COMPARE(server->openConnections(), 0);
        QVERIFY(test::exchange(port, simpleRequest).endsWith("done"));
    }

    void anAnsweredConnectionStillDrainingGivesWayLast()
    {
        HTTPLimits limits;
        limits.maxConnections = 1;
        limits.lingerTime = std::chrono::minutes(1);
        // One read takes exactly the 63 bytes of the request, so the 100 bytes behind it are still
        // unread when the answer is sent. The long linger time then keeps that connection in the
        // only slot until something pushes it out.
        limits.maxRead = simpleRequest.size();
        const quint16 port = startServer(limits);
        // Bytes after the request that were never read keep the answered connection open,
        // swallowing them.
        RawClient chatty(port);
        QVERIFY(chatty.send(simpleRequest + QByteArray(100, 'x')));
        QVERIFY(chatty.waitClosed()); // our side is shut after the answer
        QVERIFY(chatty.received().endsWith("done"));
        QCOMPARE(server->openConnections(), 1);

        // The only slot is held by a connection that already has its answer, so it can give way
        // without costing anyone a reply.
        QVERIFY(test::exchange(port, simpleRequest).endsWith("done"));
        QTRY_COMPARE(server->openConnections(), 0);
    }

    void outOfDescriptorsTheOldestUnfinishedRequestMakesRoom()
    {
        HTTPLimits limits;
        limits.headDeadline = limits.requestDeadline = std::chrono::minutes(1); // only eviction closes here
        const quint16 port = startServer(limits);
        RawClient stalled(port);
        RawClient alsoStalled(port);
        QTRY_COMPARE(server->openConnections(), 2);

        // The newcomer connects, then the descriptor limit is set to the lowest free number: the
        // server's accept fails for want of a descriptor until it drops the oldest stalled peer.
        RawClient newcomer(port);
        QVERIFY(newcomer.connected());
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        // dup returns the lowest unused descriptor number. The limit is one more than the highest
        // number allowed, so if 0 to 20 are taken, dup gives 21 and a limit of 21 leaves nothing
        // to open until one of those is closed.
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit tight = saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
        // put back without special rights.
        tight.rlim_cur = static_cast<rlim_t>(lowestFree);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        // The outcomes are kept in variables and checked after the limit is restored: a failing
        // check returns from the function at once and would leave the whole process short of
        // descriptors.
        const bool connected = newcomer.send(simpleRequest);
        const bool answered = connected && newcomer.waitClosed();
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);

        QVERIFY(connected);
        QVERIFY(answered);
        QVERIFY(newcomer.received().endsWith("done"));
        QVERIFY(stalled.waitClosed());
        // One freed descriptor is enough for the newcomer, so the second stalled client must still
        // be connected.
        QVERIFY(!alsoStalled.waitClosed(50));
    }

    void deadlines_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("closedAfterMs"); // at least
        QTest::addColumn<int>("closedBeforeMs");
        // The upper bound equals the request deadline of 1500 ms, so a connection closed by the
        // wrong deadline fails the row.
        QTest::newRow("nothing: the head deadline") << QByteArray() << 300 << 1500;
        QTest::newRow("half a head: the head deadline") << QByteArray("POST /mcp HTTP/1.1\r\nHost: 1") << 300 << 1500;
        // A complete head ends the head deadline's hold: this connection must live past 300 ms and
        // go only when the whole request is overdue, with 3 of its 9 body bytes received.
        QTest::newRow("head, half a body: the request deadline")
            << QByteArray("POST /mcp HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc") << 1500 << 4000;
    }

    void deadlines()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, closedAfterMs);
        QFETCH(int, closedBeforeMs);
        HTTPLimits limits;
        limits.headDeadline = std::chrono::milliseconds(300);
        limits.requestDeadline = std::chrono::milliseconds(1500);
        const quint16 port = startServer(limits);
        QElapsedTimer clock;
        // Started before the connection exists, so the time measured cannot be shorter than the
        // time the server waited.
        clock.start();
        RawClient client(port);
        // The row without bytes passes here as well, since sending nothing counts as success.
        QVERIFY(client.send(sent));
        QVERIFY(client.waitClosed(8000));
        // The lower bound allows a timer to fire slightly early: 300 accepts anything from 280 ms
        // on.
        QVERIFY2(clock.elapsed() >= closedAfterMs - 20 && clock.elapsed() < closedBeforeMs,
            qPrintable(QString::number(clock.elapsed())));
        QVERIFY(client.received().isEmpty());
        QCOMPARE(server->openConnections(), 0);
    }

    // The deadlines bound the peer's sending, never our answering: an approval waits for the user.
    void handlingOutlastsTheDeadlines()
    {
        HTTPLimits limits;
        limits.headDeadline = std::chrono::milliseconds(100);
        limits.requestDeadline = std::chrono::milliseconds(200);
        const quint16 port = startServer(limits);
        RawClient held(port);
        QVERIFY(held.send("POST /hold HTTP/1.1\r\n\r\n"));
        // 800 ms is four times the request deadline, so a deadline still running during the
        // handling would have closed the connection by now.
        QVERIFY(!held.waitClosed(800));
        Q_EMIT recorder.released();
        QVERIFY(held.waitClosed());
        QVERIFY(held.received().endsWith("done"));
    }

    void headsThatCanNeverBeAnsweredAreDroppedAtOnce_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("dropped");
        // Reads of at most 16 bytes into at most 64: a request can only complete past the limit
        // when its last read carried it there, so a body ending beyond 64 + 16 never can.
        const auto withLength = [](int length) {
            return "POST / HTTP/1.1\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
        };
        // Measured with a two-digit length, since the number's digits are part of the head. It
        // comes to 39 bytes, so the longest body that can still fit is 64 + 16 - 39 = 41, and 42
        // is one too many; both also have two digits.
        const int headSize = int(withLength(10).size());
        QTest::newRow("not UTF-8") << QByteArray("POST /\xff HTTP/1.1\r\n\r\n") << true;
        QTest::newRow("one piece on the request line") << QByteArray("POST\r\n\r\n") << true;
        QTest::newRow("body could still arrive in the last read") << withLength(64 + 16 - headSize) << false;
        QTest::newRow("body one byte beyond") << withLength(64 + 16 - headSize + 1) << true;
        // This head is 57 bytes and fits within the buffer, so it is the announced length that
        // gets it dropped and not its own size.
        QTest::newRow("length beyond any buffer")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n") << true;
    }

    void headsThatCanNeverBeAnsweredAreDroppedAtOnce()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, dropped);
        HTTPLimits limits;
        limits.maxRead = 16;
        limits.maxBuffer = 64;
        const quint16 port = startServer(limits);
        RawClient client(port);
        QVERIFY(client.send(head));
        // A dropped row ends as soon as the close arrives and may take up to 5 seconds; the other
        // row has to be still open after 100 ms. Nothing is received in either case, because the
        // body is never sent.
        QCOMPARE(client.waitClosed(dropped ? 5000 : 100), dropped);
        QVERIFY(client.received().isEmpty());
    }

    void unfinishedRequestsShareOneByteBudget()
    {
        HTTPLimits limits;
        limits.maxBufferedTotal = 100;
        const quint16 port = startServer(limits);
        // 42 and 50 bytes held: together below the budget.
        const QByteArray olderHead = "POST /mcp HTTP/1.1\r\nx: ";
        const QByteArray newerHead = "POST /mcp HTTP/1.1\r\nContent-Length: 5\r\ny: ";
        RawClient older(port);
        QVERIFY(older.send(olderHead + QByteArray(42 - olderHead.size(), 'a')));
        // The older connection must be accepted before the newer one is made, because age decides
        // which of them goes.
        QTRY_COMPARE(server->openConnections(), 1);
        RawClient newer(port);
        QVERIFY(newer.send(newerHead + QByteArray(50 - newerHead.size(), 'b')));
        QTRY_COMPARE(server->openConnections(), 2);
        QVERIFY(!older.waitClosed(50));

        // Together they pass 100 bytes: the older one goes, the newer one is still answered.
        QVERIFY(newer.send(QByteArray(20, 'c')));
        QVERIFY(older.waitClosed());
        QVERIFY(older.received().isEmpty());
        // With the older connection's 42 bytes gone, the newer one holds 70. These 9 bring it to
        // 79, so it can finish within the budget.
        QVERIFY(newer.send("\r\n\r\nhello"));
        QVERIFY(newer.waitClosed());
        QVERIFY(newer.received().endsWith("done"));
    }

    void heldRequestDoesNotDelayOthers()
    {
        const quint16 port = startServer();
        RawClient held(port);
        QVERIFY(held.send("POST /hold HTTP/1.1\r\n\r\n"));
        QTRY_COMPARE(recorder.requests.size(), 1);

        // A whole exchange completes while the first request is still waiting in the handler, so
        // the server does not work through its requests one after another.
        QVERIFY(test::exchange(port, simpleRequest).endsWith("done"));
        QVERIFY(held.received().isEmpty());

        Q_EMIT recorder.released();
        QVERIFY(held.waitClosed());
        QVERIFY(held.received().endsWith("done"));
    }

    void stopRefusesNewConnectionsButAnswersThoseInFlight()
    {
        const quint16 port = startServer();
        RawClient held(port);
        QVERIFY(held.send("POST /hold HTTP/1.1\r\n\r\n"));
        QTRY_COMPARE(recorder.requests.size(), 1);

        server->stop();
        // Stopping a second time must do no harm, neither failing nor cutting off the held
        // request.
        server->stop();
        // The connect is refused at once because nothing listens on the port any more, which
        // leaves the client without a descriptor.
        QVERIFY(!RawClient(port).connected());

        Q_EMIT recorder.released();
        QVERIFY(held.waitClosed());
        QVERIFY(held.received().endsWith("done"));
    }

    // A start that fails must report the reason, leave no port behind in the failed server and not
    // disturb the one already listening.
    void busyPortFailsToStart()
    {
        const quint16 port = startServer();
        LoopbackHTTPServer second(port, recorder.handler());
        try {
            second.start();
            QFAIL("a second server started on a port in use");
        } catch (const ListenError& error) {
            QVERIFY2(error.errorDescription().contains(QStringLiteral("in use")), qPrintable(error.errorDescription()));
        }
        QCOMPARE(second.listeningPort(), quint16(0));
        QVERIFY(test::exchange(port, simpleRequest).endsWith("done"));
    }

    void listensOnIPv4LoopbackOnly()
    {
        const quint16 port = startServer();
        QTcpSocket overIPv6;
        overIPv6.connectToHost(QHostAddress(QHostAddress::LocalHostIPv6), port);
        // connectToHost leaves the unconnected state when it is called, so finding the socket
        // unconnected again means the attempt is over.
        QTRY_COMPARE(overIPv6.state(), QAbstractSocket::UnconnectedState);
        // The unknown error is the value a socket starts with; any other shows that the connection
        // was really refused or failed, not just never tried.
        QVERIFY(overIPv6.error() != QAbstractSocket::UnknownSocketError);
    }
};

// Provides a core application without a GUI, whose event loop drives the server, the timers and
// the waits. The moc output is included below because the classes with Q_OBJECT are defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestHTTPFraming)
#include "tst_http_framing.moc"
