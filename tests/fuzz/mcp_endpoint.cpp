// The endpoint's whole request path, from bytes to answer: the HTTP parse, the checks, JSON-RPC
// and the dispatch of tools to a bridge that records what reached it. Whatever the bytes, the
// answer is one of the statuses the endpoint gives, with a JSON body where one is due, and a
// request refused by a check never reaches the bridge.

#include "Core/JSONCoding.h"
#include "FuzzSupport.h"
#include "MCP/LocalMCPServer.h"

using namespace corvane;

namespace {

const QString token = QStringLiteral("fuzz-token");

// Answers every operation at once with a fixed value, and counts the calls.
class RecordingBridge : public DesktopBridge {
public:
    int calls = 0;

    QCoro::Task<JSON> status() override { co_return note(JSON::object({ { QStringLiteral("ready"), 1 } })); }
    QCoro::Task<JSON> listReady() override { co_return note(JSON(JSON::Array{})); }
    QCoro::Task<JSON> listApproved() override { co_return note(JSON(JSON::Array{})); }
    QCoro::Task<Approval> askUserToApprove(QString leadID) override
    {
        ++calls;
        co_return Approval{ leadID != u"no", QStringLiteral("answered") };
    }
    QCoro::Task<JSON> sendApproved(std::optional<qint64> max) override
    {
        co_return note(max ? JSON(*max) : JSON(QStringLiteral("all")));
    }
    QCoro::Task<Proof> proof(std::optional<QString> leadID) override
    {
        ++calls;
        co_return Proof{ leadID.value_or(QString()), leadID ? std::optional<QByteArray>("png") : std::nullopt };
    }
    QCoro::Task<JSON> pause(bool paused) override { co_return note(JSON(paused)); }
    QCoro::Task<ActionResult> perform(QString name, JSON arguments) override
    {
        ++calls;
        co_return ActionResult{ JSON::object(
                                    { { QStringLiteral("tool"), name }, { QStringLiteral("arguments"), arguments } }),
            name.size() % 2 == 0 };
    }

private:
    JSON note(JSON value)
    {
        ++calls;
        return value;
    }
};

std::shared_ptr<RecordingBridge> bridge;
std::shared_ptr<LocalMCPServer> server;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    bridge = std::make_shared<RecordingBridge>();
    server = LocalMCPServer::create(0, bridge, [] { return std::optional<QString>(token); });
    server->analytics = [](const QString& event, const JSON::Object& properties) {
        FUZZ_CHECK(event.startsWith(u"$mcp_"));
        FUZZ_CHECK(properties.count(QStringLiteral("$session_id")) == 1);
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    // Half the inputs are whole HTTP requests; the other half are bodies of an authorised POST,
    // so that the fuzzer reaches JSON-RPC without first having to guess the token.
    std::optional<HTTPRequest> request;
    if (data[0] & 1) {
        request = LoopbackHTTPServer::parse(input);
    } else {
        // Plain messages take a quick reader; it must read every body as the full reader does.
        std::optional<JSON> quick;
        std::optional<JSON> full;
        try {
            quick = JSON::parse(input);
        } catch (const DecodingError&) {
        }
        try {
            full = JSON::fromQJson(parseJsonBytes(input));
        } catch (const DecodingError&) {
        }
        FUZZ_CHECK(quick == full);
        request = HTTPRequest{ QStringLiteral("POST"), QStringLiteral("/mcp"),
            { { QStringLiteral("host"), QStringLiteral("127.0.0.1:47821") },
                { QStringLiteral("authorization"), QStringLiteral("Bearer ") + token } },
            input };
    }
    if (!request)
        return 0;

    bridge->calls = 0;
    std::optional<HTTPResponse> response;
    // The bridge never waits, so the whole pipeline runs to its end right here.
    [](std::optional<HTTPResponse>& out, HTTPRequest in) -> QCoro::Task<> {
        out = co_await server->handle(std::move(in));
    }(response, *request);
    FUZZ_CHECK(response.has_value());

    switch (response->status) {
    case 200: {
        JSON body;
        try {
            body = JSON::parse(response->body);
        } catch (const DecodingError&) {
            FUZZ_CHECK(response->body.isEmpty()); // only an answer JSON cannot carry goes out empty
            break;
        }
        const JSON::Array* batch = body.arrayValue();
        const JSON::Array single{ body };
        for (const JSON& answer : batch ? *batch : single) {
            FUZZ_CHECK(answer[u"jsonrpc"].string() == u"2.0");
            // Only the refusal of an empty batch answers no request, and so names no id.
            const bool emptyBatch = answer[u"error"][u"code"] == JSON(-32600) && !batch;
            FUZZ_CHECK(answer.member(u"id") && (!answer[u"id"].isNull() || emptyBatch));
            FUZZ_CHECK((answer.member(u"result") != nullptr) != (answer.member(u"error") != nullptr));
        }
        break;
    }
    case 202:
        FUZZ_CHECK(response->body.isEmpty());
        break;
    case 400:
    case 401:
    case 403:
    case 404:
    case 405:
        FUZZ_CHECK(bridge->calls == 0);
        FUZZ_CHECK(JSON::parse(response->body).objectValue() != nullptr);
        break;
    default:
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(response->serialized().startsWith("HTTP/1.1 "));
    return 0;
}
