/*
 * Checks the request that OpenAIStyleChat::ask() sends, the exceptions that bad answers become,
 * and how LocalBrain::smallJPEG() turns an image into a bounded JPEG. One local server lasts for
 * the whole run: a test scripts the answer first, awaits ask(), and then reads what the server
 * recorded. init() clears the server before each test and each data row, so requests().first() is
 * that test's own request. The smallJPEG rows don't use the server and feed in PNGs drawn here.
 */
#include "Browser/BrowserError.h"
#include "Core/JSON.h"
#include "FakeLlamaServer.h"
#include "Sender/OpenAIStyleChat.h"
#include "Sender/SmallJPEG.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTest>

using namespace corvane;
using test::FakeLlamaServer;

namespace {

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The body for ask("Be brief.", "Site: Reddit.", no image, 5). The last argument is the number of
// choices and sets the element enum: 5 gives 0 to 4. Both sides are parsed before they are
// compared, so the layout of this text doesn't matter.
const char* expectedWithoutImage = R"({
  "model": "tiny-vl",
  "temperature": 0,
  "max_tokens": 90,
  "chat_template_kwargs": {"enable_thinking": false},
  "response_format": {"type": "json_schema", "json_schema": {"name": "move", "schema": {
    "type": "object",
    "required": ["action", "element", "reason"],
    "properties": {
      "action": {"type": "string", "enum": ["click", "paste_reply", "scroll", "done", "stuck"]},
      "element": {"type": "integer", "enum": [0, 1, 2, 3, 4]},
      "reason": {"type": "string", "maxLength": 80}}}}},
  "messages": [
    {"role": "system", "content": "Be brief."},
    {"role": "user", "content": [{"type": "text", "text": "Site: Reddit."}]}]
})";

} // namespace

class TestVisionChat : public QObject {
    Q_OBJECT
    FakeLlamaServer server;

    // Not a slot, so Qt Test doesn't run it as a test. Without a key no authorization header is
    // expected, which differs from passing an empty key.
    OpenAIStyleChat chat(std::optional<QString> key = std::nullopt)
    {
        return OpenAIStyleChat(server.url(), QStringLiteral("tiny-vl"), key);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.clear(); }

    void requestOnTheWire()
    {
        server.scriptContent(QStringLiteral("{\"action\":\"scroll\"}"));
        const QString answer
            = test::await(chat().ask(QStringLiteral("Be brief."), QStringLiteral("Site: Reddit."), std::nullopt, 5));
        QCOMPARE(answer, QStringLiteral("{\"action\":\"scroll\"}"));
        // A failed QCOMPARE returns from the test, so first() below is not reached on an empty
        // list.
        QCOMPARE(server.requests().size(), 1);
        const auto& request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/v1/chat/completions"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QVERIFY(!request.headers.contains("authorization"));
        // Without a screenshot the user content is still an array, holding the text part alone.
        QCOMPARE(JSON::parse(request.body), JSON::parse(expectedWithoutImage));
    }

    void imageTravelsAsDataURL()
    {
        server.scriptContent(QStringLiteral("ok"));
        // These bytes can't be decoded as a picture, so the test also shows that ask() passes the
        // image on as it is. The literal holds no zero byte, at which this constructor would stop.
        const QByteArray jpeg("\xff\xd8\xff\xe0 not really a jpeg");
        test::await(chat().ask(QStringLiteral("s"), QStringLiteral("u"), jpeg, 0));
        const JSON body = JSON::parse(server.requests().first().body);
        // Message 0 is the system prompt and message 1 the user's. Within its content the text
        // part comes first and the image second. The references point into body, which has to
        // outlive them.
        const JSON& content = *body[u"messages"].element(1)->member(u"content");
        QCOMPARE(content.arrayValue()->size(), size_t(2));
        QCOMPARE(*content.element(1),
            JSON::object({ { QStringLiteral("type"), "image_url" },
                { QStringLiteral("image_url"),
                    JSON::object({ { QStringLiteral("url"),
                        QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64()) } }) } }));
        // No choices still offers the single element 0.
        const JSON& elementEnum
            = body[u"response_format"][u"json_schema"][u"schema"][u"properties"][u"element"][u"enum"];
        QCOMPARE(elementEnum, JSON::array({ 0 }));
    }

    void authorization_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("key") << "sk-1" << QByteArray("Bearer sk-1");
        // An empty key still counts as a key: the header is sent with nothing after the scheme,
        // while std::nullopt leaves the header out.
        QTest::newRow("empty key") << "" << QByteArray("Bearer");
    }
    void authorization()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, header);
        server.scriptContent(QStringLiteral("ok"));
        test::await(chat(key).ask(QStringLiteral("s"), QStringLiteral("u"), std::nullopt, 1));
        // The fake trims header values, so "Bearer " arrives as "Bearer".
        QCOMPARE(server.requests().first().headers.value("authorization"), header);
    }

    // The message quotes the start of the answer's body, at most 200 characters: 300 come in and
    // 200 are kept. The two rows with status 200 are valid JSON without a text answer, and are
    // refused just like an error status.
    void badAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("500") << 500 << QByteArray("oops") << "The backup brain didn't answer (oops).";
        QTest::newRow("empty 503") << 503 << QByteArray() << "The backup brain didn't answer ().";
        QTest::newRow("long body cut") << 500 << QByteArray(300, 'x')
                                       << "The backup brain didn't answer (" + QString(200, 'x') + ").";
        QTest::newRow("no choices") << 200 << QByteArray("{\"choices\":[]}")
                                    << "The backup brain didn't answer ({\"choices\":[]}).";
        QTest::newRow("content not text")
            << 200 << QByteArray("{\"choices\":[{\"message\":{\"content\":5}}]}")
            << "The backup brain didn't answer ({\"choices\":[{\"message\":{\"content\":5}}]}).";
    }
    void badAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        server.script(status, body);
        try {
            test::await(chat().ask(QStringLiteral("s"), QStringLiteral("u"), std::nullopt, 1));
            // Reached only when ask() returned normally. An exception other than BrowserError is
            // not caught below and leaves the slot.
            QFAIL("no error");
        } catch (const BrowserError& error) {
            QCOMPARE(error.kind(), BrowserError::Kind::refused);
            QCOMPARE(error.errorDescription(), message);
        }
    }

    void bodyNotJSON()
    {
        // A good status with a body that doesn't parse is a DecodingError, not the BrowserError
        // that parsed but unusable JSON gives in badAnswers().
        server.script(200, "<html>");
        QVERIFY_THROWS_EXCEPTION(
            DecodingError, test::await(chat().ask(QStringLiteral("s"), QStringLiteral("u"), std::nullopt, 1)));
    }

    void nobodyListening()
    {
        QTcpServer closed;
        // Port 0 lets the system pick a free port. It has to be read before close(), after which
        // serverPort() returns 0; once closed, nothing listens there and the connection fails.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        QUrl url = server.url();
        url.setPort(closed.serverPort());
        closed.close();
        OpenAIStyleChat gone(url, QStringLiteral("m"));
        QVERIFY_THROWS_EXCEPTION(
            ChatTransportError, test::await(gone.ask(QStringLiteral("s"), QStringLiteral("u"), std::nullopt, 1)));
    }

    void smallJPEG_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QSize>("size"); // invalid: no image
        // The longer side is brought down to 768 and the other follows in proportion: 2000x1000 is
        // scaled by 0.384 to 768x384, and 500x1536 by a half to 250x768. An image already within
        // the limit is not enlarged.
        QTest::newRow("wide") << png(2000, 1000) << QSize(768, 384);
        QTest::newRow("tall") << png(500, 1536) << QSize(250, 768);
        QTest::newRow("small stays") << png(300, 200) << QSize(300, 200);
        QTest::newRow("not an image") << QByteArray("nope") << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
    }
    void smallJPEG()
    {
        QFETCH(QByteArray, input);
        QFETCH(QSize, size);
        const auto jpeg = LocalBrain::smallJPEG(input);
        // A default QSize is invalid, so those rows expect an empty optional instead of an
        // exception.
        QCOMPARE(jpeg.has_value(), size.isValid());
        if (jpeg) {
            // A JPEG stream starts with these two bytes, so PNG input can't have been handed back
            // unchanged, even when its size stays the same.
            QVERIFY(jpeg->startsWith("\xff\xd8"));
            QImage decoded;
            QVERIFY(decoded.loadFromData(*jpeg, "JPEG"));
            QCOMPARE(decoded.size(), size);
        }
    }
};

QTEST_MAIN(TestVisionChat)
#include "tst_visionchat.moc"
