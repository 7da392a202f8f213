// The loopback server's reading of a request, fed through a real socket in pieces the fuzzer
// chooses, against the one-shot parser: whatever the pieces, the connection answers exactly the
// request the whole bytes hold, once, and never one they do not.

#include "FuzzSupport.h"
#include "MCP/HTTPConnection.h"

#include <QEvent>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace corvane;

namespace {

std::vector<HTTPRequest> seen;

QCoro::Task<HTTPResponse> record(HTTPRequest request)
{
    seen.push_back(std::move(request));
    co_return HTTPResponse{ 200, {}, QByteArray("ok") };
}

bool same(const HTTPRequest& a, const HTTPRequest& b)
{
    return a.method == b.method && a.path == b.path && a.headers == b.headers && a.body == b.body;
}

QByteArray readAll(int fd)
{
    QByteArray out;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
        out.append(buffer, got);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    HTTPLimits limits;
    limits.maxRead = 64;
    limits.maxBuffer = 1024;
    seen.clear();

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    auto shared = std::make_shared<LoopbackHTTPServer::Shared>(record, limits);
    shared->accept(pair[0]);

    fuzz::Chunker chunks(data[0], 200);
    for (qsizetype at = 0; at < input.size();) {
        const qsizetype piece = std::min(chunks.next(), input.size() - at);
        if (::send(pair[1], input.constData() + at, size_t(piece), MSG_NOSIGNAL) != piece)
            break; // the server closed its end
        at += piece;
        // Level-triggered: serve until nothing is ready; each pass reads at most `maxRead`.
        for (int pass = 0; pass < 64; ++pass)
            shared->serveReady();
    }
    ::shutdown(pair[1], SHUT_WR);
    for (int pass = 0; pass < 4; ++pass)
        shared->serveReady();
    const QByteArray answer = readAll(pair[1]);

    FUZZ_CHECK(seen.size() <= 1);
    const std::optional<HTTPRequest> whole = LoopbackHTTPServer::parse(input);
    if (seen.size() == 1) {
        FUZZ_CHECK(whole && same(*whole, seen.front()));
        FUZZ_CHECK(answer.startsWith("HTTP/1.1 200 OK\r\n") && answer.endsWith("\r\n\r\nok"));
    } else {
        FUZZ_CHECK(answer.isEmpty());
        // A request that fits the buffer is always answered, however it was cut.
        if (whole) {
            const qsizetype size = input.indexOf("\r\n\r\n") + 4 + whole->body.size();
            FUZZ_CHECK(size > limits.maxBuffer);
        }
    }

    ::close(pair[1]);
    for (int pass = 0; pass < 4; ++pass)
        shared->serveReady();
    shared.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
