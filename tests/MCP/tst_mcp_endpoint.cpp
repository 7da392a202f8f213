/*
 * Exercises a LocalMCPServer from the outside and compares its HTTP answers, mostly byte for byte,
 * with JSON written out by hand. Most tests pass a request straight to the server without a
 * socket; those about connections, deadlines and a busy port call start() first. Before a test or
 * data row runs, init() rebuilds the shared state: a fake bridge that records calls, a stored
 * token, a list of captured analytics events and a clock moved by hand. The larger data tables
 * stand in free functions that the matching _data slots call, and the test slots fetch their
 * columns by name.
 */
#include "FakeBridge.h"
#include "MCP/LocalMCPServer.h"
#include "ManualClock.h"
#include "RawClient.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUuid>

using namespace corvane;

namespace {

using Headers = QMap<QString, QString>;
using OptionalText = std::optional<QString>;
// Both sides use this value: init() stores it for the server and post() sends it, so a request
// passes the token check unless a test changes one of the two.
const QString token = QStringLiteral("s3cret-token");

// Builds a request that the server accepts as it stands, then lays `extra` over its headers. A
// null value takes a header out, any other value replaces or adds one, so a test states only what
// differs from a good request.
HTTPRequest post(const QByteArray& body, Headers extra = {})
{
    // The port in the host header need not match a real one: init() creates the server with port
    // 0, and requests passed to handle() get their answers without a listening socket.
    HTTPRequest request{ QStringLiteral("POST"), QStringLiteral("/mcp"),
        { { QStringLiteral("host"), QStringLiteral("127.0.0.1:47821") },
            { QStringLiteral("authorization"), QStringLiteral("Bearer ") + token } },
        body };
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        // Null and empty differ here. QString() removes the header, while QStringLiteral("") is
        // empty but not null and sends a header without a value, which the "empty origin passes"
        // row relies on.
        if (it.value().isNull())
            request.headers.remove(it.key());
        else
            request.headers.insert(it.key(), it.value());
    }
    return request;
}

// Serialises a tools/call message. It carries an id by default because a message without one is a
// notification, which runs no tool and gets no answer.
QByteArray call(const QString& tool, const JSON& arguments, int id = 1)
{
    return JSON::object(
        { { QStringLiteral("jsonrpc"), "2.0" }, { QStringLiteral("id"), id },
            { QStringLiteral("method"), "tools/call" },
            { QStringLiteral("params"),
                JSON::object({ { QStringLiteral("name"), tool }, { QStringLiteral("arguments"), arguments } }) } })
        .data();
}

// One analytics event as the callback in init() received it. Lookups never fail: an absent
// property reads as a null JSON, so a comparison reports a mismatch instead of ending the test
// program.
struct Event {
    QString name;
    JSON::Object properties;
    const JSON& operator[](const char* key) const
    {
        // Static because the function returns a reference; a local object would be gone by the
        // time the caller compares it.
        static const JSON absent;
        const auto it = properties.find(QString::fromLatin1(key));
        return it == properties.end() ? absent : it->second;
    }
    // Needed beside operator[], which gives the same null JSON for an absent property and for one
    // whose value is null.
    bool has(const char* key) const { return properties.count(QString::fromLatin1(key)) > 0; }
};

} // namespace

// Kept out of moc's sight: it does not read raw string literals reliably.
#ifndef Q_MOC_RUN
void checkCases()
{
    // The values streamed into a row must follow the order and types of these columns. checks()
    // looks them up by name, so a renamed column has to be renamed there too.
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");

    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // Answers are compared as bytes, so member order counts. The server writes names in sorted
    // order: "id" stands before "jsonrpc" here although the request has them the other way round.
    const QByteArray pong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
    // Refusals made before the body is read are plain objects with an "error" text, not JSON-RPC
    // messages; compare parseError below, which does have the JSON-RPC form.
    const QByteArray badHost = R"({"error":"bad_host"})";
    const QByteArray badOrigin = R"({"error":"bad_origin"})";
    const QByteArray unauthorized = R"({"error":"unauthorized","message":"Missing or wrong Corvane desktop token."})";
    const auto host = [](const char* value) {
        return Headers{ { QStringLiteral("host"), QString::fromLatin1(value) } };
    };
    // auth(QString()) stands for a request without the header, since post() drops headers with a
    // null value.
    const auto auth = [](QString value) { return Headers{ { QStringLiteral("authorization"), value } }; };
    // Hides the function post() inside this function, so `post` in the rows below is the method
    // name and not a call.
    const QString post = QStringLiteral("POST");
    const QString mcp = QStringLiteral("/mcp");

    // Several rows break two rules at once and so fix which refusal wins: host before origin, path
    // before token, token before method, and method before the body is parsed. Reordering the
    // checks in the server changes these answers.
    QTest::newRow("all good") << Headers() << post << mcp << ping << 200 << pong;
    QTest::newRow("host localhost:port") << host("localhost:47821") << post << mcp << ping << 200 << pong;
    QTest::newRow("host 127.0.0.1") << host("127.0.0.1") << post << mcp << ping << 200 << pong;
    QTest::newRow("host [::1]:port") << host("[::1]:47821") << post << mcp << ping << 200 << pong;
    QTest::newRow("host [::1]") << host("[::1]") << post << mcp << ping << 200 << pong;
    // The host name is compared with its case: "localhost" passes with a port, and the same name
    // in capitals is refused.
    QTest::newRow("host LOCALHOST") << host("LOCALHOST") << post << mcp << ping << 403 << badHost;
    // An IPv6 address counts only in brackets. Without them the colons of the address could not be
    // told from the one before a port.
    QTest::newRow("host ::1") << host("::1") << post << mcp << ping << 403 << badHost;
    QTest::newRow("host :47821") << host(":47821") << post << mcp << ping << 403 << badHost;
    QTest::newRow("host of a web site") << host("evil.example:47821") << post << mcp << ping << 403 << badHost;
    // The null value makes post() leave the header out, and a request without a host is refused
    // just like one with a foreign host.
    QTest::newRow("no host") << Headers{ { QStringLiteral("host"), QString() } } << post << mcp << ping << 403
                             << badHost;
    // The token is right in this row, so the 403 shows that a valid token does not make up for a
    // foreign origin.
    QTest::newRow("web page origin, right token")
        << Headers{ { QStringLiteral("origin"), QStringLiteral("https://evil.example") } } << post << mcp << ping << 403
        << badOrigin;
    // This is the four-letter text "null", which browsers send for pages with an opaque origin,
    // not a null QString; the header is really in the request.
    QTest::newRow("origin null passes") << Headers{ { QStringLiteral("origin"), QStringLiteral("null") } } << post
                                        << mcp << ping << 200 << pong;
    QTest::newRow("empty origin passes") << Headers{ { QStringLiteral("origin"), QStringLiteral("") } } << post << mcp
                                         << ping << 200 << pong;
    // Either header alone would lead to a 403. The body tells which check answered, and it has to
    // be the one for the host.
    QTest::newRow("bad host wins over bad origin") << Headers{ { QStringLiteral("host"), QStringLiteral("x") },
        { QStringLiteral("origin"), QStringLiteral("https://a") } }
                                                   << post << mcp << ping << 403 << badHost;
    QTest::newRow("other path") << Headers() << post << QStringLiteral("/") << ping << 404
                                << QByteArray(R"({"error":"not_found"})");
    QTest::newRow("path is a prefix test: /mcpx")
        << Headers() << post << QStringLiteral("/mcpx") << ping << 200 << pong;
    QTest::newRow("path with query") << Headers() << post << QStringLiteral("/mcp?x=1") << ping << 200 << pong;
    // Without a token the answer could be 401; the 404 shows that the path is judged first.
    QTest::newRow("unknown path before token")
        << auth(QString()) << post << QStringLiteral("/x") << ping << 404 << QByteArray(R"({"error":"not_found"})");
    QTest::newRow("no token") << Headers{ { QStringLiteral("authorization"), QString() } } << post << mcp << ping << 401
                              << unauthorized;
    // Only the case of the last letter differs, so a comparison that checks the length, stops
    // early or ignores case would let this through.
    QTest::newRow("wrong token, same length")
        << auth(QStringLiteral("Bearer s3cret-tokeN")) << post << mcp << ping << 401 << unauthorized;
    QTest::newRow("scheme in lower case")
        << auth(QStringLiteral("bearer ") + token) << post << mcp << ping << 401 << unauthorized;
    // Exactly one space separates scheme and token. The second one is not trimmed away and makes
    // the value differ from the stored token.
    QTest::newRow("two spaces after the scheme")
        << auth(QStringLiteral("Bearer  ") + token) << post << mcp << ping << 401 << unauthorized;
    // Method and token are both wrong here. A caller without the token learns nothing about which
    // methods are allowed: it gets 401, and 405 comes only in the next row, where the token is
    // right.
    QTest::newRow("GET without token: token first")
        << auth(QString()) << QStringLiteral("GET") << mcp << QByteArray() << 401 << unauthorized;
    // The body is empty, which for a POST means 400 with a parse error. The 405 shows that the
    // method is checked before the body is parsed.
    QTest::newRow("GET with token") << Headers() << QStringLiteral("GET") << mcp << QByteArray() << 405
                                    << QByteArray(R"({"error":"use POST"})");
    QTest::newRow("lower-case post") << Headers() << QStringLiteral("post") << mcp << ping << 405
                                     << QByteArray(R"({"error":"use POST"})");
    // The HTTP status is 400, yet the body is a JSON-RPC error with that standard's code for
    // unparsable text. Its id is null because no id could be read from the message.
    const QByteArray parseError = R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";
    // The header checks pass in the rows from here on, so what decides is the body alone.
    QTest::newRow("lone brace") << Headers() << post << mcp << QByteArray("{") << 400 << parseError;
    QTest::newRow("empty body") << Headers() << post << mcp << QByteArray() << 400 << parseError;
    // Both sides of the nesting cap: 64 levels are read, 65 are refused before parsing.
    const QByteArray pingWithParams = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)";
    // The message object is level 1 and the 63 arrays in "params" are levels 2 to 64, exactly the
    // cap. ping ignores its params, so the usual empty result comes back.
    QTest::newRow("64 levels in a message")
        << Headers() << post << mcp << pingWithParams + QByteArray(63, '[') + QByteArray(63, ']') + '}' << 200 << pong;
    // One array more than above: 1 + 64 = 65 levels. The JSON itself is well formed, so the parse
    // error here comes from the cap and not from the syntax.
    QTest::newRow("65 levels in a message")
        << Headers() << post << mcp << pingWithParams + QByteArray(64, '[') + QByteArray(64, ']') + '}' << 400
        << parseError;
    // Here the arrays are the whole body, without an object around them. The cap therefore counts
    // from the outermost bracket, whatever its kind.
    QTest::newRow("65 bare levels") << Headers() << post << mcp << QByteArray(65, '[') + QByteArray(65, ']') << 400
                                    << parseError;
    // Brackets inside strings are text, not nesting.
    QTest::newRow("64 levels with brackets in a string")
        << Headers() << post << mcp
        << pingWithParams + QByteArray(63, '[') + "\"[[[[{{{{\\\"\"" + QByteArray(63, ']') + '}' << 200 << pong;
}

void jsonRPCCases()
{
    // These bodies go out with good headers, so the rows show the message layer alone. A refusal
    // at this level still has HTTP status 200 with the error inside the body; 202 means there was
    // nothing to answer.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("notification: 202, nothing")
        << QByteArray(R"({"jsonrpc":"2.0","method":"notifications/initialized"})") << 202 << QByteArray();
    // An id of null counts as no id, so even a known method such as ping gets no result.
    QTest::newRow("null id is a notification")
        << QByteArray(R"({"jsonrpc":"2.0","id":null,"method":"ping"})") << 202 << QByteArray();
    // Valid JSON that is not an object has no id to answer to, so it is accepted and dropped.
    // noStoredTokenRefusesEveryone() uses the same effect with the body "1".
    QTest::newRow("a number is no message") << QByteArray("42") << 202 << QByteArray();
    // Of the three elements only the first has an id. The notification and the number leave no gap
    // or null behind, and the answer stays an array even with a single entry.
    QTest::newRow("batch: answers of the messages with ids")
        << QByteArray(R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"},7])")
        << 200 << QByteArray(R"([{"id":1,"jsonrpc":"2.0","result":{}}])");
    // The ids run "b", then "a", so sorted answers would fail this row. It also shows that
    // messages without a "jsonrpc" member are answered.
    QTest::newRow("batch keeps order")
        << QByteArray(R"([{"id":"b","method":"ping"},{"id":"a","method":"ping"}])") << 200
        << QByteArray(R"([{"id":"b","jsonrpc":"2.0","result":{}},{"id":"a","jsonrpc":"2.0","result":{}}])");
    // When no element needs an answer the body is empty with status 202; an empty array would be a
    // wrong reply.
    QTest::newRow("batch of notifications")
        << QByteArray(R"([{"method":"ping"},{"method":"tools/list"}])") << 202 << QByteArray();
    // JSON-RPC's own refusals: nothing to answer to, and a method that is no name.
    QTest::newRow("empty batch")
        << QByteArray("[]") << 200
        << QByteArray(
               R"({"error":{"code":-32600,"message":"invalid request: the batch is empty"},"id":null,"jsonrpc":"2.0"})");
    // The id comes back with its own type: a string stays a string.
    QTest::newRow("unknown method, string id")
        << QByteArray(R"({"jsonrpc":"2.0","id":"x7","method":"resources/list"})") << 200
        << QByteArray(
               R"({"error":{"code":-32601,"message":"unknown method resources/list"},"id":"x7","jsonrpc":"2.0"})");
    // Shared by the rows where "method" exists but is not a string. They keep their id, 3, in the
    // error, since the id could be read even though the message is invalid.
    const QByteArray noMethod
        = R"({"error":{"code":-32600,"message":"invalid request: the method must be a string"},"id":3,"jsonrpc":"2.0"})";
    // An absent method is read as an empty name. It therefore gets the "unknown method" code with
    // nothing after the trailing space, not the code for a method of the wrong type.
    QTest::newRow("no method")
        << QByteArray(R"({"id":3})") << 200
        << QByteArray(R"({"error":{"code":-32601,"message":"unknown method "},"id":3,"jsonrpc":"2.0"})");
    QTest::newRow("a method that is a number") << QByteArray(R"({"id":3,"method":7})") << 200 << noMethod;
    QTest::newRow("a method that is an object")
        << QByteArray(R"({"id":3,"method":{"name":"tools/call"}})") << 200 << noMethod;
    // One invalid message does not spoil the batch: its error takes its place in the array and the
    // ping after it is still answered. The expected text is noMethod with the brackets and the
    // second answer put around it.
    QTest::newRow("in a batch, beside a ping")
        << QByteArray(R"([{"id":3,"method":true},{"id":4,"method":"ping"}])") << 200
        << QByteArray(R"([)") + noMethod + QByteArray(R"(,{"id":4,"jsonrpc":"2.0","result":{}}])");
    // The asked version is returned without being compared with a list of known ones, so even a
    // made-up value comes back. The id is 0, which must count as an id and not as an absent one.
    QTest::newRow("initialize echoes the asked version")
        << QByteArray(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})")
        << 200
        << QByteArray(R"({"id":0,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},)"
                      "\"instructions\":\"The Corvane desktop app posts the user's approved replies from their own "
                      "browser. Only the user approves (approve opens a dialog they click). Nothing unapproved is ever "
                      "sent.\","
                      R"("protocolVersion":"1999-01-01","serverInfo":{"name":"corvane-desktop","version":"1.0.0"}}})");
}

void toolCallCases()
{
    // toolCalls() compares "answer" with the "result" member alone, without the JSON-RPC envelope.
    // Bare character literals are stored by Qt Test as QString, which is why the rows can stream
    // them into the text columns.
    QTest::addColumn<QString>("tool");
    QTest::addColumn<JSON>("arguments");
    QTest::addColumn<QString>("bridgeCall"); // operation:argument, empty when the bridge is not called
    QTest::addColumn<QByteArray>("answer");

    // Parsing from text lets a row hold exactly what a client could send, such as a fraction, an
    // explicit null or a list in place of an object.
    const auto args = [](const char* json) { return JSON::parse(QByteArray(json)); };
    // Builds the expected refusal with the server's own text(), so these rows check the wording.
    // The shape of such an answer is pinned separately by rows written out in full, such as
    // leadRequired.
    const auto refused
        = [](const char* text) { return LocalMCPServer::text(JSON(QString::fromUtf8(text)), true).data(); };
    // A result appears twice: serialised inside a text item, hence the escaped quotes, and again
    // as real JSON in "structuredContent".
    QTest::newRow("status")
        << "status" << args("{}") << "status:null"
        << QByteArray(
               R"({"content":[{"text":"{\"paused\":false,\"ready\":2}","type":"text"}],"isError":false,"structuredContent":{"paused":false,"ready":2}})");
    // "structuredContent" has to be an object in MCP, so a list is put under "value" there. The
    // text item keeps the bare list.
    QTest::newRow("list_ready, array wrapped as value")
        << "list_ready" << args("{}") << "listReady:null"
        << QByteArray(
               R"({"content":[{"text":"[{\"id\":\"lead-1\"}]","type":"text"}],"isError":false,"structuredContent":{"value":[{"id":"lead-1"}]}})");
    // The answer equals that of list_ready, so only the recorded bridge operation shows that the
    // right list was asked for.
    QTest::newRow("list_approved")
        << "list_approved" << args("{}") << "listApproved:null"
        << QByteArray(
               R"({"content":[{"text":"[{\"id\":\"lead-1\"}]","type":"text"}],"isError":false,"structuredContent":{"value":[{"id":"lead-1"}]}})");
    // The whole number 42 is turned into the text "42" before the bridge sees it. The quotes in
    // the expected call show that the recorded argument is a string.
    QTest::newRow("approve a number id")
        << "approve" << args(R"({"lead_id":42})") << "askUserToApprove:\"42\""
        << QByteArray(
               R"({"content":[{"text":"{\"approved\":true,\"lead_id\":\"42\",\"message\":\"Approved.\"}","type":"text"}],"isError":false,"structuredContent":{"approved":true,"lead_id":"42","message":"Approved."}})");
    // The user's refusal is a normal outcome of the question, so "isError" stays false and
    // "approved" carries the answer.
    QTest::newRow("approve declined is no error")
        << "approve" << args(R"({"lead_id":"declined"})") << "askUserToApprove:\"declined\""
        << QByteArray(
               R"({"content":[{"text":"{\"approved\":false,\"lead_id\":\"declined\",\"message\":\"The user said no.\"}","type":"text"}],"isError":false,"structuredContent":{"approved":false,"lead_id":"declined","message":"The user said no."}})");
    const QByteArray leadRequired
        = R"({"content":[{"text":"lead_id is required","type":"text"}],"isError":true,"structuredContent":{"value":"lead_id is required"}})";
    QTest::newRow("approve without lead") << "approve" << args("{}") << QString() << leadRequired;
    // A null lead is treated as an absent one and gets the same message, whereas a value of the
    // wrong type gets another message in the next rows. In none of them is the bridge asked.
    QTest::newRow("approve with null lead") << "approve" << args(R"({"lead_id":null})") << QString() << leadRequired;
    QTest::newRow("approve with object lead") << "approve" << args(R"({"lead_id":{}})") << QString()
                                              << refused("lead_id must be a string. Nothing was done.");
    // Numbers are accepted as ids only when whole: 42 passes above, 4.5 is refused instead of
    // being rounded to some other lead.
    QTest::newRow("approve with a fractional lead") << "approve" << args(R"({"lead_id":4.5})") << QString()
                                                    << refused("lead_id must be a string. Nothing was done.");
    // A plain text result is wrapped like a list: bare in the text item, under "value" in the
    // structured part.
    const QByteArray started
        = R"({"content":[{"text":"Sending started.","type":"text"}],"isError":false,"structuredContent":{"value":"Sending started."}})";
    // A count given as text is converted. The recorded argument is 3 without quotes, so the bridge
    // gets a number.
    QTest::newRow("send_approved max \"3\"")
        << "send_approved" << args(R"({"max":"3"})") << "sendApproved:3" << started;
    // A cap read as none would send every approved reply: one that is no count is refused.
    const QByteArray badCap
        = R"({"content":[{"text":"max must be a whole number of 1 or more; leave it out to send every approved reply. Nothing was sent.","type":"text"}],"isError":true,"structuredContent":{"value":"max must be a whole number of 1 or more; leave it out to send every approved reply. Nothing was sent."}})";
    // 2.9 is not cut down to 2; a count that is not whole is refused before anything is sent.
    QTest::newRow("send_approved max 2.9") << "send_approved" << args(R"({"max":2.9})") << QString() << badCap;
    QTest::newRow("send_approved max not a number")
        << "send_approved" << args(R"({"max":"lots"})") << QString() << badCap;
    // 1e300 is a whole number, so it passes that test and fails on the range instead, with a
    // message of its own. Converting it to an integer unchecked would be undefined behaviour in
    // C++.
    QTest::newRow("send_approved max huge")
        << "send_approved" << args(R"({"max":1e300})") << QString()
        << refused("max is out of range; leave it out to send every approved reply. Nothing was sent.");
    // An explicit null cap is refused, although leaving "max" out means no cap. This differs from
    // null for the whole arguments, which counts as none given and reaches the bridge as
    // sendApproved:null.
    QTest::newRow("send_approved max null")
        << "send_approved" << args(R"({"max":null})") << QString()
        << refused("max must be a whole number of 1 or more; leave it out to send every approved reply. Nothing "
                   "was sent.");
    // Arguments that are no object, or name what the tool has not, would be read as left out.
    QTest::newRow("send_approved arguments a list")
        << "send_approved" << args(R"([{"max":1}])") << QString()
        << refused("The arguments of send_approved must be an object of named values, not a list. Nothing was "
                   "done.");
    QTest::newRow("send_approved arguments a number")
        << "send_approved" << args("1") << QString()
        << refused("The arguments of send_approved must be an object of named values, not a number. Nothing was "
                   "done.");
    // With the unknown name ignored, this call would count as one without a cap. The refusal lists
    // the names the tool does know, so the caller can correct itself.
    QTest::newRow("send_approved with a misspelt max")
        << "send_approved" << args(R"({"limit":1})") << QString()
        << refused("send_approved has no argument \"limit\"; its arguments are max. Nothing was done.");
    // A tool without arguments has no names to list, so its refusal has a sentence of its own.
    QTest::newRow("status with an argument") << "status" << args(R"({"verbose":true})") << QString()
                                             << refused("status takes no arguments. Nothing was done.");
    QTest::newRow("null arguments are none") << "send_approved" << JSON() << "sendApproved:null" << started;
    // Calling pause with nothing pauses; resuming has to be asked for explicitly.
    QTest::newRow("pause by default")
        << "pause" << args("{}") << "pause:true"
        << QByteArray(
               R"({"content":[{"text":"{\"paused\":true}","type":"text"}],"isError":false,"structuredContent":{"paused":true}})");
    // Null falls back to the default of true. It is not read as false, which would resume sending.
    QTest::newRow("pause null pauses")
        << "pause" << args(R"({"paused":null})") << "pause:true"
        << QByteArray(
               R"({"content":[{"text":"{\"paused\":true}","type":"text"}],"isError":false,"structuredContent":{"paused":true}})");
    // Words for false are recognised whatever their case, and the bridge gets the boolean false,
    // not the text.
    QTest::newRow("pause \"No\" resumes")
        << "pause" << args(R"({"paused":"No"})") << "pause:false"
        << QByteArray(
               R"({"content":[{"text":"{\"paused\":false}","type":"text"}],"isError":false,"structuredContent":{"paused":false}})");
    // A word that means neither true nor false does not fall back to the default; it is refused
    // and the bridge is left alone.
    QTest::newRow("pause a word") << "pause" << args(R"({"paused":"lots"})") << QString()
                                  << refused("paused must be true or false. Nothing was done.");
    QTest::newRow("pause a list") << "pause" << args(R"({"paused":[true]})") << QString()
                                  << refused("paused must be true or false. Nothing was done.");
    QTest::newRow("pause 0 resumes")
        << "pause" << args(R"({"paused":0})") << "pause:false"
        << QByteArray(
               R"({"content":[{"text":"{\"paused\":false}","type":"text"}],"isError":false,"structuredContent":{"paused":false}})");
    // The proof answers have no "structuredContent" member. Here the bridge is asked first, and
    // its answer without a picture becomes an error.
    QTest::newRow("proof without screenshot")
        << "proof" << args(R"({"lead_id":"none"})") << "proof:\"none\""
        << QByteArray(R"({"content":[{"text":"No proof screenshot yet.","type":"text"}],"isError":true})");
    // The picture follows the text as a second content item in base64, built here from the same
    // sample the fake bridge returns. The lead may be left out for proof, unlike for approve, and
    // is then passed on as null.
    QTest::newRow("proof with screenshot")
        << "proof" << args("{}") << "proof:null"
        << QByteArray(R"({"content":[{"text":"Posted on reddit.","type":"text"},{"data":")")
            + test::FakeBridge::samplePNG().toBase64()
            + R"(","mimeType":"image/png","type":"image"}],"isError":false})";
    // The number 7 reaches the bridge still as a number, whereas approve turns 42 into text. A
    // whole number is let through for lead_id, but the next row shows that one for "text" is
    // refused.
    QTest::newRow("action tool gets its arguments unchanged")
        << "edit_reply" << args(R"({"lead_id":7,"text":"Hi/there"})")
        << "perform:edit_reply:{\"lead_id\":7,\"text\":\"Hi/there\"}"
        << QByteArray(
               R"({"content":[{"text":"{\"arguments\":{\"lead_id\":7,\"text\":\"Hi/there\"},\"tool\":\"edit_reply\"}","type":"text"}],"isError":false,"structuredContent":{"arguments":{"lead_id":7,"text":"Hi/there"},"tool":"edit_reply"}})");
    // Each argument of an action tool is held against its schema's type.
    QTest::newRow("a number for a text") << "edit_reply" << args(R"({"lead_id":"7","text":7})") << QString()
                                         << refused("text must be a string. Nothing was done.");
    QTest::newRow("true for a text") << "post_message" << args(R"({"text":true})") << QString()
                                     << refused("text must be a string. Nothing was done.");
    QTest::newRow("an unknown argument")
        << "edit_reply" << args(R"({"lead_id":"7","text":"Hi","extra":[1]})") << QString()
        << refused("edit_reply has no argument \"extra\"; its arguments are lead_id, text. Nothing was done.");
    // The value is a list, as the schema asks, so this refusal shows that the elements are checked
    // as well.
    QTest::newRow("a list of numbers for a list of texts")
        << "find_people" << args(R"({"product_id":"p1","places":[1,2]})") << QString()
        << refused("places must be a list of strings. Nothing was done.");
    QTest::newRow("a fraction for a whole number") << "list_leads" << args(R"({"min_fit":2.5})") << QString()
                                                   << refused("min_fit must be a whole number. Nothing was done.");
    // The schema of list_leads gives "limit" only the type integer. The lower bound of 0 is a
    // further check in the call, with its own ending to the message.
    QTest::newRow("a negative limit") << "list_leads" << args(R"({"limit":-1})") << QString()
                                      << refused("limit must be a whole number of 0 or more. Nothing was listed.");
    // Text that holds a whole number satisfies an integer argument, but it is passed on as text:
    // the bridge receives "7" with its quotes and has to convert it itself.
    QTest::newRow("a numeric text for a whole number")
        << "list_sent" << args(R"({"days":"7"})") << "perform:list_sent:{\"days\":\"7\"}"
        << QByteArray(
               R"({"content":[{"text":"{\"arguments\":{\"days\":\"7\"},\"tool\":\"list_sent\"}","type":"text"}],"isError":false,"structuredContent":{"arguments":{"days":"7"},"tool":"list_sent"}})");
    // The settings tool leaves out itself what it cannot read: a misshapen value, an argument it
    // does not have, auto_post, which its schema does not list. Its arguments are still an object.
    QTest::newRow("settings as the settings tool reads them")
        << "update_settings" << args(R"({"auto_post":"yes","daily_limits":"lots","extra":1})")
        << "perform:update_settings:{\"auto_post\":\"yes\",\"daily_limits\":\"lots\",\"extra\":1}"
        << QByteArray(
               R"({"content":[{"text":"{\"arguments\":{\"auto_post\":\"yes\",\"daily_limits\":\"lots\",\"extra\":1},\"tool\":\"update_settings\"}","type":"text"}],"isError":false,"structuredContent":{"arguments":{"auto_post":"yes","daily_limits":"lots","extra":1},"tool":"update_settings"}})");
    // The leniency of the settings tool covers names and values inside the object. Arguments that
    // are not an object are refused before the bridge, as for the other tools.
    QTest::newRow("settings arguments a list")
        << "update_settings" << args(R"([{"auto_post":true}])") << QString()
        << refused("The arguments of update_settings must be an object of named values, not a list. Nothing was "
                   "done.");
    // Here perform is recorded with an empty object before the error appears, so an absent lead is
    // not caught ahead of the bridge. approve without a lead, by contrast, is refused without a
    // bridge call.
    QTest::newRow("failing action tool")
        << "skip" << args("{}") << "perform:skip:{}"
        << QByteArray(
               R"({"content":[{"text":"lead_id is required","type":"text"}],"isError":true,"structuredContent":{"value":"lead_id is required"}})");
}

// Checks chosen schemas and descriptions by position. `tools` and `expected` must be in the same
// order, which catalogue() has compared beforehand. A failing QCOMPARE returns from this function
// only, so catalogue() goes on, though the test is still recorded as failed.
void verifyCatalogueSamples(const JSON::Array& tools, const QStringList& expected)
{
    const auto schemaOf = [&](const char* name) -> const JSON& {
        // The name has to be in `expected`: indexOf() gives -1 otherwise, and the cast would turn
        // that into a huge index.
        return tools[size_t(expected.indexOf(QString::fromLatin1(name)))][u"inputSchema"];
    };
    const auto wire = [](const JSON& value) { return value.data(); };
    // A tool without arguments still has all four schema members, with an empty object and an
    // empty list, so a client need not handle absent ones.
    QCOMPARE(wire(schemaOf("status")),
        QByteArray(R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})"));
    // An "enum" is written with the type of its values: numbers here, texts in the samples that
    // follow.
    QCOMPARE(wire(schemaOf("find_people")[u"properties"][u"max"]),
        QByteArray(R"({"description":"How many people at most. Default 5","enum":[5,10,15],"type":"integer"})"));
    QCOMPARE(wire(schemaOf("open_site_sign_in")[u"properties"][u"site"]),
        QByteArray(R"({"enum":["reddit","x","linkedin","instagram","hn","youtube"],"type":"string"})"));
    QCOMPARE(wire(schemaOf("set_status")),
        QByteArray(
            R"({"additionalProperties":false,"properties":{"lead_id":{"type":"string"},"status":{"enum":)"
            R"(["posted","replied","converted","opted_out","drafted"],"type":"string"}},"required":["lead_id","status"],"type":"object"})"));
    // Properties are written in sorted order, not in the order a person would list them, so a new
    // one belongs at its alphabetical place in the expected text.
    QCOMPARE(wire(schemaOf("list_leads")[u"properties"]),
        QByteArray(
            R"({"day":{"description":"When Corvane found them. Default all","enum":["today","yesterday","week","all"],"type":"string"},)"
            R"("limit":{"type":"integer"},"min_fit":{"type":"integer"},"product_id":{"type":"string"},"query":{"type":"string"},)"
            R"("site":{"description":"reddit, x, linkedin, hn, youtube, web, maps","type":"string"},)"
            R"("status":{"description":"open (default: to review + approved), all, new, drafted, approved, skipped, sent, replied, converted, opted_out","type":"string"}})"));
    QCOMPARE(wire(schemaOf("proof")[u"properties"]), QByteArray(R"({"lead_id":{"type":"string"}})"));
    // The backslashes are part of the expected bytes: the descriptions contain quotes, and JSON
    // escapes them on the wire.
    QCOMPARE(wire(schemaOf("update_settings")[u"properties"]),
        QByteArray(
            R"({"browser":{"description":"\"corvane_profile\" or a Chromium app name like \"Google Chrome\", \"Brave Browser\"","type":"string"},)"
            R"("daily_limits":{"description":"e.g. {\"reddit\": 5, \"x\": 10}; capped at reddit 30, x 25, linkedin 10, instagram 10, hn 5, youtube 10","type":"object"},)"
            R"("enabled_sites":{"description":"Subset of [\"reddit\", \"x\", \"linkedin\", \"instagram\", \"hn\", \"youtube\"]","items":{"type":"string"},"type":"array"},)"
            R"("mailing_address":{"type":"string"},"reddit_username":{"type":"string"},"sender_name":{"type":"string"}})"));
    QCOMPARE(wire(schemaOf("update_voice")[u"required"]), QByteArray(R"(["product_id"])"));
    QCOMPARE(tools[1][u"description"],
        JSON("Drafted replies waiting for the user's review (Review's \"To review\" list, not approved yet). "
             "Read-only."));
    // The descriptions worded for this desktop.
    const std::pair<size_t, const char*> worded[] = {
        { 0,
            "The Corvane desktop app: whether sending is paused, how many replies are ready for review, how many are "
            "approved but not yet sent (approved_not_sent, counting those that wait for tomorrow's limits or a "
            "community's turn), how many of them Send would post if started now (would_post_now; 0 while every one "
            "waits), today's per-site limits, the browser in use, credits, the current run and anything that needs "
            "the user." },
        { 2,
            "Replies the user approved (on this computer, the web or a phone) that haven't been posted yet. "
            "Read-only." },
        { 3,
            "Ask the user to approve one reply. This opens a native dialog on this computer showing the exact text; "
            "only the user's click approves it. You cannot approve on their behalf." },
    };
    // The first number of each pair is the tool's place in the catalogue: 0 status, 2
    // list_approved, 3 approve. Adding a tool ahead of them shifts these numbers, as well as 1
    // above and 27 below.
    for (const auto& [index, description] : worded)
        QCOMPARE(tools[index][u"description"], JSON(description));
    // Nothing Claude reads points at a desktop this does not run on.
    for (const JSON& tool : tools) {
        // The search respects case, so an ordinary word such as "machine" does not trip it.
        const QString description = *tool[u"description"].string();
        QVERIFY2(!description.contains(u"Mac") && !description.contains(u"Apple"), qPrintable(description));
    }
    // Place 27, counted from 0, is start_sign_in.
    QCOMPARE(tools[27][u"description"],
        JSON("Open sign-in in the app. method \"google\" opens Google sign-in in the user's default browser; "
             "\"email\" brings the app's email form forward for the user to type in. You never handle passwords."));
}
#endif

// Qt Test runs the private slots as tests, takes the rows of a test from the slot with the same
// name plus _data, and calls init() before each row, so tests do not see each other's state.
class TestMCPEndpoint : public QObject {
    Q_OBJECT

    std::shared_ptr<test::FakeBridge> bridge;
    std::shared_ptr<LocalMCPServer> server;
    // The server reads this through the function given to create(), so a test can replace the
    // token or take it away while the server exists.
    OptionalText storedToken;
    // Filled by the analytics callback in the order the server reports. Requests that are not
    // reported, such as ping, add nothing, which the size checks rely on.
    QList<Event> events;
    // Drives the time of lastCall() and the idle age of the analytics session. It moves only when
    // a test advances it, so times can be compared exactly.
    std::shared_ptr<test::ManualClock> clock;

    // Hands the request to the server directly and waits for the asynchronous answer, so neither
    // start() nor a port is needed.
    HTTPResponse handle(HTTPRequest request) { return test::await(server->handle(std::move(request))); }
    // A 202 has an empty body, which is not JSON; it becomes a null JSON here instead of being
    // parsed.
    JSON result(const QByteArray& body, Headers extra = {})
    {
        const HTTPResponse response = handle(post(body, extra));
        return response.body.isEmpty() ? JSON() : JSON::parse(response.body);
    }
    // Strips the JSON-RPC envelope. A refused tool call still comes back this way, because such
    // refusals are results with "isError" set and not JSON-RPC errors.
    JSON toolResult(const QString& tool, const JSON& arguments) { return result(call(tool, arguments))[u"result"]; }

private Q_SLOTS:
    void init()
    {
        bridge = std::make_shared<test::FakeBridge>();
        storedToken = token;
        // Port 0 leaves the choice to the system once start() is called, and listeningPort() then
        // tells the number. The lambda reads the member at the time it is called, not a copy made
        // here.
        server = LocalMCPServer::create(0, bridge, [this] { return storedToken; });
        // One test object serves all the tests, so events of the previous one would otherwise be
        // counted again.
        events.clear();
        server->analytics = [this](const QString& name, const JSON::Object& properties) {
            events.append({ name, properties });
        };
        clock = std::make_shared<test::ManualClock>(QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC));
        // Set before any request is handled, so that session times and call times come from the
        // manual clock from the start.
        server->setClock(clock);
    }

    // The slot itself has to be visible to moc to be found as a data function; only the rows with
    // their raw literals live outside the class.
    void checks_data() { checkCases(); }

    void checks()
    {
        QFETCH(Headers, headers);
        QFETCH(QByteArray, body);
        HTTPRequest request = post(body, headers);
        QFETCH(QString, method);
        request.method = method;
        QFETCH(QString, path);
        request.path = path;
        request.headers.removeIf([](const auto& header) { return header.value().isNull(); });
        if (request.headers.value(QStringLiteral("authorization")).isEmpty())
            request.headers.remove(QStringLiteral("authorization"));

        const HTTPResponse response = handle(request);
        QTEST(response.status, "status");
        QTEST(response.body, "answer");
        // Holds for the refusals too: each answer in this table has a JSON body.
        QCOMPARE(response.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
        // The comparison works both ways: a 401 must name the scheme to use, and no other status
        // may carry the header.
        QCOMPARE(response.headers.contains(QStringLiteral("www-authenticate")), response.status == 401);
        if (response.status == 401)
            QCOMPARE(response.headers.value(QStringLiteral("www-authenticate")), QStringLiteral("Bearer"));
        // No row here calls a tool, so a recorded call would mean that a check or a ping had
        // reached the bridge.
        QVERIFY(bridge->calls.isEmpty());
    }

    void noStoredTokenRefusesEveryone_data()
    {
        // No token at all and an empty token are different values of the optional, and both have
        // to lock the endpoint.
        QTest::addColumn<OptionalText>("stored");
        QTest::newRow("none") << OptionalText();
        QTest::newRow("empty") << OptionalText(QString());
    }

    void noStoredTokenRefusesEveryone()
    {
        QFETCH(OptionalText, stored);
        storedToken = stored;
        // The header holds the scheme and an empty token. With an empty token in storage a plain
        // comparison would find the two equal and let the request in, so the empty case needs a
        // check of its own.
        const HTTPResponse refused
            = handle(post("{}", { { QStringLiteral("authorization"), QStringLiteral("Bearer ") } }));
        QCOMPARE(refused.status, 401);
        // A token replaced in storage counts from the next request on.
        storedToken = QStringLiteral("new");
        // The body is a bare number, which needs no answer, so 202 is the sign that the token was
        // accepted.
        const HTTPResponse accepted
            = handle(post("1", { { QStringLiteral("authorization"), QStringLiteral("Bearer new") } }));
        QCOMPARE(accepted.status, 202);
    }

    void jsonRPC_data() { jsonRPCCases(); }

    void jsonRPC()
    {
        QFETCH(QByteArray, body);
        const HTTPResponse response = handle(post(body));
        QTEST(response.status, "status");
        QTEST(response.body, "answer");
        // An answer without a body has no headers either, not even a content type.
        if (response.status == 202)
            QVERIFY(response.headers.isEmpty());
    }

    void initializeWithoutParamsGetsTheDefaultVersion()
    {
        const JSON answer = result(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
        QCOMPARE(answer[u"result"][u"protocolVersion"], JSON("2025-06-18"));
    }

    void notificationsRunNothing()
    {
        // Without an id the messages are not merely left unanswered, they are not carried out.
        // Otherwise a caller could start a tool and get no result or error back.
        handle(post(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"status"}})"));
        handle(post(R"({"jsonrpc":"2.0","method":"initialize","params":{"clientInfo":{"name":"x"}}})"));
        QVERIFY(bridge->calls.isEmpty());
        QVERIFY(!server->lastCall());
        QVERIFY(server->client().name.isEmpty());
        QVERIFY(events.isEmpty());
    }

    void catalogue()
    {
        // Has to be a copy: result() returns a temporary, and `tools` below refers into this
        // object for the rest of the test.
        const JSON list = result(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")[u"result"][u"tools"];
        const JSON::Array& tools = *list.arrayValue();
        QStringList names;
        for (const JSON& tool : tools) {
            names.append(*tool[u"name"].string());
            // Exactly the three members, and an input schema of exactly four.
            QCOMPARE(tool.objectValue()->size(), size_t(3));
            QVERIFY(!tool[u"description"].string()->isEmpty());
            const JSON& schema = tool[u"inputSchema"];
            // Together with the four checks below, the count rules out any further member: type,
            // additionalProperties, properties and required are the whole schema.
            QCOMPARE(schema.objectValue()->size(), size_t(4));
            QCOMPARE(schema[u"type"], JSON("object"));
            QCOMPARE(schema[u"additionalProperties"], JSON(false));
            QVERIFY(schema[u"properties"].objectValue());
            QVERIFY(schema[u"required"].arrayValue());
        }
        // The order matters. The first 7 are the core tools and the other 27 the action tools, 34
        // in all, and verifyCatalogueSamples() looks tools up by their place.
        const QStringList expected = QStringLiteral(
            "status list_ready list_approved approve send_approved proof pause list_leads list_sent list_products skip "
            "unapprove edit_reply rewrite_reply set_status open_thread stop_sending list_needs_you dismiss_needs_you "
            "refresh list_places find_people add_product check_sign_ins get_settings update_settings onboarding_status "
            "start_sign_in open_site_sign_in finish_onboarding post_message get_messages get_voice update_voice")
                                         .split(u' ');
        // Has to come before verifyCatalogueSamples(): when the names differ, QCOMPARE ends the
        // test here, before any place in the list is used as an index.
        QCOMPARE(names, expected);
        QCOMPARE(LocalMCPServer::toolNames().size(), 34);
        QCOMPARE(LocalMCPServer::actionToolNames().size(), 27);
        for (const QString& core : expected.first(7))
            QVERIFY(!LocalMCPServer::actionToolNames().contains(core));

        verifyCatalogueSamples(tools, expected);
        // Nothing is validated by `tool`: a required name without a property is still written.
        QCOMPARE(LocalMCPServer::tool(QStringLiteral("t"), QStringLiteral("d"), {}, { QStringLiteral("ghost") }).data(),
            QByteArray(
                R"({"description":"d","inputSchema":{"additionalProperties":false,"properties":{},"required":["ghost"],"type":"object"},"name":"t"})"));
    }

    void toolCalls_data() { toolCallCases(); }

    void toolCalls()
    {
        QFETCH(QString, tool);
        QFETCH(JSON, arguments);
        const JSON answer = toolResult(tool, arguments);
        QTEST(answer.data(), "answer");
        QFETCH(QString, bridgeCall);
        // An empty expectation means the call must be refused before it has any effect, so the
        // test asks for no bridge call at all.
        if (bridgeCall.isEmpty()) {
            QVERIFY(bridge->calls.isEmpty());
            return;
        }
        // Exactly one call, so work done twice fails as well; the check also makes the index 0
        // below valid.
        QCOMPARE(bridge->calls.size(), 1);
        // Writes the call the way the table does, for example sendApproved:3 or
        // askUserToApprove:"42". The argument is printed as JSON, so text and number stay
        // distinguishable.
        QCOMPARE(bridge->calls[0].operation + u':' + bridge->calls[0].argument.description(), bridgeCall);
    }

    void unknownToolListsEveryTool()
    {
        QStringList called;
        // The lambda refers to the local list, so this server must handle no request after the
        // test ends; init() replaces it before the next one.
        server->onCall = [&](const QString& tool) { called.append(tool); };
        // The name ends in a space and is not trimmed, so it matches no tool even though "status"
        // exists.
        const JSON answer = toolResult(QStringLiteral("status "), JSON::object({}));
        QCOMPARE(answer[u"isError"], JSON(true));
        const QString text = *answer[u"content"].element(0)->operator[](u"text").string();
        QVERIFY(text.startsWith(u"Unknown tool status . Available: status, list_ready, list_approved, approve, "));
        QVERIFY(text.endsWith(u", get_voice, update_voice."));
        // 34 names are joined by 33 separators, and the sentence in front of them contains none.
        QCOMPARE(text.count(u", "), 33);
        QVERIFY(bridge->calls.isEmpty());
        // An unknown tool is still reported in full: to onCall, in lastCall() and as one event,
        // with the name exactly as it was sent.
        QCOMPARE(called, QStringList{ QStringLiteral("status ") });
        QCOMPARE(server->lastCall()->tool, QStringLiteral("status "));
        QCOMPARE(server->lastCall()->at, clock->now());
        QCOMPARE(events.size(), 1);
    }

    void heldApprovalDoesNotDelayOtherConnections()
    {
        // The fake bridge keeps the approval of this lead open until release() is called, standing
        // in for a user who has not yet answered the dialog.
        bridge->heldLeads = { QStringLiteral("slow") };
        server->start();
        const quint16 port = server->listeningPort();
        // Writes the request as raw bytes for a real connection. Content-Length counts the bytes
        // of the body, and the server waits for that many before it handles the request.
        const auto wire = [](const QByteArray& body) {
            return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toUtf8()
                + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        };
        test::RawClient approval(port);
        QVERIFY(approval.send(
            wire(call(QStringLiteral("approve"), JSON::object({ { QStringLiteral("lead_id"), "slow" } })))));
        // Waits, with the event loop running, until the approval has reached the bridge. Without
        // this the ping could be answered first and the test would prove nothing.
        QTRY_COMPARE(bridge->calls.size(), 1);

        const QByteArray pong = test::exchange(port, wire(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"));
        QVERIFY2(pong.endsWith(R"({"id":2,"jsonrpc":"2.0","result":{}})"), pong.constData());
        // The first connection must still be without an answer here; otherwise the approval was
        // not really pending while the ping was served.
        QVERIFY(approval.received().isEmpty());

        bridge->release(QStringLiteral("slow"));
        QVERIFY(approval.waitClosed());
        // The searched text includes the backslashes: the result is JSON inside a JSON string, so
        // its quotes are escaped on the wire.
        QVERIFY(approval.received().contains(R"(\"approved\":true)"));
        server->stop();
    }

    // With the limits the endpoint is made with: a peer that never sends a head is let go after
    // two seconds, and one that never finishes its request after ten.
    void stalledPeersAreLetGoAtTheServedDeadlines()
    {
        server->start();
        const quint16 port = server->listeningPort();
        // Hides the member of the same name. Real time is measured here, because the manual clock
        // stands still while the connections are being timed out.
        QElapsedTimer clock;
        // Started before the connections are opened, so the measured time cannot come out shorter
        // than the wait itself.
        clock.start();
        test::RawClient silent(port);
        test::RawClient unfinished(port);
        // A complete head that promises 40 bytes, followed by only 10 of them. This peer is past
        // the limit for the head and is left waiting under the longer one for the whole request.
        QVERIFY(unfinished.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 40\r\n\r\n{\"jsonrpc\""));
        QVERIFY(silent.waitClosed(6000));
        const qint64 silentFor = clock.elapsed();
        // Allows 20 ms below the two seconds for timer precision. The upper limit leaves room for
        // a slow machine and stays well short of the ten-second deadline.
        QVERIFY2(silentFor >= 1980 && silentFor < 3500, qPrintable(QString::number(silentFor)));
        QVERIFY(unfinished.waitClosed(14000));
        // Counted from the same start as the first peer, so the two deadlines must run side by
        // side; one after the other would end at about twelve seconds, past the upper limit.
        const qint64 unfinishedFor = clock.elapsed();
        QVERIFY2(unfinishedFor >= 9980 && unfinishedFor < 11500, qPrintable(QString::number(unfinishedFor)));
        // Both connections are closed without a word. The unfinished request has no token either,
        // yet gets no 401, since it is not judged before it is complete.
        QVERIFY(silent.received().isEmpty());
        QVERIFY(unfinished.received().isEmpty());
        server->stop();
    }

    void busyPortIsAClearError()
    {
        server->start();
        const auto second = LocalMCPServer::create(server->listeningPort(), bridge, [] { return OptionalText(); });
        // The port is held by the first server, so start() must throw. The next line checks that
        // the failed server does not report the port as its own.
        QVERIFY_THROWS_EXCEPTION(ListenError, second->start());
        QCOMPARE(second->listeningPort(), quint16(0));
    }

    // A token of plain characters goes into double quotes. One with shell characters goes into
    // single quotes, where the shell expands nothing; a single quote inside must then close the
    // text, add an escaped quote and open it again, so 'b becomes '\''b.
    void claudeCodeCommand()
    {
        QCOMPARE(LocalMCPServer::claudeCodeCommand(47821, QStringLiteral("Ab3_-x=")),
            QStringLiteral("claude mcp add --transport http corvane-desktop http:"
                           "//127.0.0.1:47821/mcp --header \"Authorization: Bearer Ab3_-x=\""));
        // Nothing of a strange token can reach the shell as syntax.
        QCOMPARE(LocalMCPServer::claudeCodeCommand(1, QStringLiteral("a\"$(rm -rf ~)'b")),
            QStringLiteral("claude mcp add --transport http corvane-desktop http:"
                           "//127.0.0.1:1/mcp --header 'Authorization: Bearer a\"$(rm -rf ~)'\\''b'"));
    }

    // Analytics

    void eventsCarryTheirProperties()
    {
        // Sent with the first request only, so that the later events show whether these values are
        // remembered or belong to one request.
        const Headers agent{ { QStringLiteral("user-agent"), QStringLiteral("claude-code/2.0") },
            { QStringLiteral("x-anthropic-client"), QStringLiteral("vendor-x") } };
        result(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", agent);
        // The client gives a name but no version, and the event below then carries an empty
        // version instead of leaving the property out.
        result(
            R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2025-03-26","clientInfo":{"name":"claude-code"}}})");
        // Set between two events on purpose: the first still says 1.0 and the tool call says 2.4,
        // so the version is read when an event is made.
        server->serverVersion = QStringLiteral("2.4");
        result(call(QStringLiteral("edit_reply"),
            JSON::object({ { QStringLiteral("text"), "t" }, { QStringLiteral("lead_id"), "1" } })));
        result(R"({"jsonrpc":"2.0","id":4,"method":"ping"})");

        // Four requests but three events, because ping is not reported. The indexes below depend
        // on this count.
        QCOMPARE(events.size(), 3);
        // This request came before initialize, so the client's name, version and protocol are
        // unknown and have to be absent rather than empty.
        const Event& list = events[0];
        QCOMPARE(list.name, QStringLiteral("$mcp_tools_list"));
        QCOMPARE(list["$mcp_source"], JSON("posthog_mcp_analytics"));
        QCOMPARE(list["$mcp_server_name"], JSON("corvane-desktop"));
        QCOMPARE(list["$mcp_server_version"], JSON("1.0"));
        QCOMPARE(list["$mcp_interface"], JSON("mcp"));
        QCOMPARE(list["$mcp_client_user_agent"], JSON("claude-code/2.0"));
        QCOMPARE(list["$mcp_vendor_client"], JSON("vendor-x"));
        QVERIFY(
            !list.has("$mcp_client_name") && !list.has("$mcp_client_version") && !list.has("$mcp_protocol_version"));
        QCOMPARE(list["$mcp_listed_tool_names"].arrayValue()->size(), size_t(34));
        QCOMPARE(*list["$mcp_listed_tool_names"].element(33), JSON("update_voice"));
        // fromString() gives a null id for text it cannot read, so this checks that the session id
        // is a well-formed UUID.
        QCOMPARE(QUuid::fromString(*list["$session_id"].string()).isNull(), false);

        const Event& initialize = events[1];
        QCOMPARE(initialize.name, QStringLiteral("$mcp_initialize"));
        QCOMPARE(initialize["$mcp_client_name"], JSON("claude-code"));
        QCOMPARE(initialize["$mcp_client_version"], JSON(""));
        QCOMPARE(initialize["$mcp_protocol_version"], JSON("2025-03-26"));
        // The user agent came with an earlier request and is not carried over to this one.
        QVERIFY(!initialize.has("$mcp_client_user_agent"));

        const Event& call = events[2];
        QCOMPARE(call.name, QStringLiteral("$mcp_tool_call"));
        QCOMPARE(call["$mcp_server_version"], JSON("2.4"));
        QCOMPARE(call["$mcp_tool_name"], JSON("edit_reply"));
        QCOMPARE(call["$mcp_resource_name"], JSON("edit_reply"));
        // Lists the names of the arguments, sorted, and not their values.
        QCOMPARE(call["$mcp_input_keys"].data(), QByteArray(R"(["lead_id","text"])"));
        QCOMPARE(call["$mcp_tool_category"], JSON("action"));
        QCOMPARE(call["$mcp_is_error"], JSON(false));
        QVERIFY(!call.has("$mcp_error_type") && !call.has("$mcp_error_message"));
        QVERIFY(call["$mcp_tool_description"].string()->startsWith(u"Replace a reply's text"));
        QVERIFY(call["$mcp_duration_ms"].number() >= 0.0);
        QCOMPARE(call["$session_id"], list["$session_id"]);
    }

    // The argument names in code-point order: upper case before lower case, and a character
    // beyond U+FFFF after every one below it (UTF-16 units would put it before U+FF21).
    void inputKeysAreSortedByCodePoint_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QByteArray>("keys");
        // Capital letters have lower code points than small ones (B is 0x42, a is 0x61), so all
        // three capitalised names come first.
        QTest::newRow("upper and lower case") << QStringList{ "lead_id", "b", "Text", "a", "LEAD", "B" }
                                              << QByteArray(R"(["B","LEAD","Text","a","b","lead_id"])");
        // U+1F600 is stored in UTF-16 as D83D DE00. Compared by units, D83D is below FF21 and it
        // would come first; compared by code points, 1F600 is above FF21 and it comes last.
        QTest::newRow("beyond U+FFFF") << QStringList{ QString::fromUtf8("\U0001F600"), QString::fromUtf8("\uFF21") }
                                       << QByteArray("[\"\uFF21\",\"\U0001F600\"]");
    }

    void inputKeysAreSortedByCodePoint()
    {
        QFETCH(QStringList, given);
        JSON::Object arguments;
        for (const QString& key : given)
            arguments.insert_or_assign(key, "x");
        // status takes no arguments, so the call is refused; the event with its list of names is
        // made all the same.
        result(call(QStringLiteral("status"), JSON(std::move(arguments))));
        QCOMPARE(events.size(), 1);
        QTEST(events[0]["$mcp_input_keys"].data(), "keys");
    }

    void errorProperties_data()
    {
        // A name that is no tool is filed under "action" with the type "validation". Known tools
        // that fail get "tool_error", whether the bridge reported the failure, as for skip, or the
        // call was refused before it, as for approve.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("errorType");
        QTest::addColumn<QString>("messageStart");
        QTest::newRow("no such tool") << "nope"
                                      << "action"
                                      << "validation"
                                      << "Unknown tool nope. Available: status,";
        QTest::newRow("failing action tool") << "skip"
                                             << "action"
                                             << "tool_error"
                                             << "lead_id is required";
        QTest::newRow("failing core tool") << "approve"
                                           << "core"
                                           << "tool_error"
                                           << "lead_id is required";
    }

    void errorProperties()
    {
        QFETCH(QString, tool);
        result(call(tool, JSON::object({})));
        QCOMPARE(events.size(), 1);
        const Event& event = events[0];
        QCOMPARE(event["$mcp_is_error"], JSON(true));
        QTEST(*event["$mcp_tool_category"].string(), "category");
        QTEST(*event["$mcp_error_type"].string(), "errorType");
        QFETCH(QString, messageStart);
        QVERIFY(event["$mcp_error_message"].string()->startsWith(messageStart));
        // Only a tool in the catalogue has a description to report; for an unknown one the
        // property is left out.
        QCOMPARE(event.has("$mcp_tool_description"), tool != u"nope");
    }

    void errorMessageIsCutAt200Characters()
    {
        // Each "e" with a combining accent is one character of two code units.
        const QString accented = QString::fromUtf8("e\u0301").repeated(500);
        // Makes the fake bridge answer the next action with an error text of 500 visible
        // characters, which is 1000 code units.
        bridge->scriptedAction = DesktopBridge::ActionResult{ JSON(accented), true };
        result(call(QStringLiteral("refresh"), JSON::object({})));
        QCOMPARE(events.size(), 1);
        // 200 characters of two code units each make 400 units. Cutting at 200 units would keep
        // only 100 of the characters.
        QCOMPARE(*events[0]["$mcp_error_message"].string(), accented.first(400));
    }

    void sessionRenewsAfterThirtyIdleMinutes()
    {
        // Asking for the session id makes a tool call, and that call restarts the idle time. Each
        // use therefore counts as activity in the sums below.
        const auto sessionOf = [&] {
            result(call(QStringLiteral("status"), JSON::object({})));
            return *events.last()["$session_id"].string();
        };
        const QString first = sessionOf();
        clock->advance(std::chrono::minutes(29));
        // Minute 29: still the same session, and the idle time now starts again from here.
        QCOMPARE(sessionOf(), first);
        // A ping makes no event and so does not keep the session alive.
        clock->advance(std::chrono::minutes(29));
        result(R"({"jsonrpc":"2.0","id":9,"method":"ping"})");
        clock->advance(std::chrono::minutes(2));
        // Minute 60, 31 minutes after the last event at minute 29, so a new session begins. Had
        // the ping at minute 58 counted, only 2 minutes would have passed.
        const QString second = sessionOf();
        QVERIFY(second != first);
        QCOMPARE(second, second.toLower());

        // The client's own session id is used as is and leaves ours alone.
        clock->advance(std::chrono::minutes(20));
        // Minute 80, within the second session's thirty minutes. The event carries the id from the
        // header, and the call must not renew the server's own session either.
        result(call(QStringLiteral("status"), JSON::object({})),
            { { QStringLiteral("mcp-session-id"), QStringLiteral("theirs") } });
        QCOMPARE(events.last()["$session_id"], JSON("theirs"));
        clock->advance(std::chrono::minutes(11));
        // Minute 91, 31 minutes after the last use at minute 60. Had the call with the foreign id
        // counted, only 11 minutes would have passed and the session would be unchanged.
        QVERIFY(sessionOf() != second);
    }
};

// Supplies main() with a QCoreApplication, so the tests have an event loop for sockets and timers
// but need no display. The moc output is included after it because the class with Q_OBJECT is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestMCPEndpoint)
#include "tst_mcp_endpoint.moc"
