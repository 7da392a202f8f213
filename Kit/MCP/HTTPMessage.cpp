/*
 * Builds the server's HTTP answers, turns them into bytes and looks up request headers. A response
 * is filled by hand or through json(), and serialized() then writes the status line, headers and
 * body into one buffer sized beforehand. serialized() and reasonPhrase() read the same status
 * table, so both give the same phrase for a status.
 */
#include "MCP/HTTPMessage.h"

#include "Core/Error.h"

#include <QVarLengthArray>
#include <array>
#include <charconv>
#include <cstring>

namespace corvane {

namespace {

struct Reason {
    int status;
    const char* phrase;
};

constexpr std::array<Reason, 8> reasons{ {
    { 200, "OK" },
    { 202, "Accepted" },
    { 204, "No Content" },
    { 400, "Bad Request" },
    { 401, "Unauthorized" },
    { 403, "Forbidden" },
    { 404, "Not Found" },
    { 405, "Method Not Allowed" },
} };

// The headers the server always writes itself, whatever the handler put under these names.
constexpr std::array<const char*, 3> forcedHeaders{ "content-length", "connection", "cache-control" };

// Ignores case, so a handler's "Content-Length" is dropped just like "content-length" and cannot
// appear beside the server's own line.
bool isForced(const QString& name)
{
    for (const char* forced : forcedHeaders) {
        if (name.compare(QLatin1String(forced), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

const char* reasonText(int status)
{
    for (const Reason& reason : reasons) {
        if (reason.status == status)
            return reason.phrase;
    }
    return "OK";
}

} // namespace

std::optional<QString> HTTPRequest::header(const QString& name) const
{
    // The lookup is exact in case. A header sent with an empty value gives an empty string, not
    // nullopt.
    const auto it = headers.constFind(name);
    if (it == headers.constEnd())
        return std::nullopt;
    return *it;
}

HTTPResponse HTTPResponse::json(int status, const JSON& value)
{
    HTTPResponse response;
    response.status = status;
    response.headers.insert(QStringLiteral("content-type"), QStringLiteral("application/json"));
    // Status and content type are set before this point, so a failed write costs only the body.
    try {
        response.body = value.data();
    } catch (const Error&) {
        response.body.clear();
    }
    return response;
}

QString reasonPhrase(int status)
{
    return QString::fromLatin1(reasonText(status));
}

QByteArray HTTPResponse::serialized() const
{
    // Sized first and written in place: an answer goes out for every request, and appending it
    // piece by piece cost more than everything else in making it.
    constexpr QByteArrayView version = "HTTP/1.1 ";
    constexpr QByteArrayView lengthName = "content-length: ";
    constexpr QByteArrayView ours = "\r\nconnection: close\r\ncache-control: no-store\r\n\r\n";
    char statusText[16];
    // std::to_chars writes no closing zero, so the length is taken from the end pointer it
    // returns.
    const QByteArrayView statusDigits(
        statusText, std::to_chars(statusText, statusText + sizeof statusText, status).ptr - statusText);
    char lengthText[24];
    const QByteArrayView lengthDigits(
        lengthText, std::to_chars(lengthText, lengthText + sizeof lengthText, body.size()).ptr - lengthText);
    const QByteArrayView reason(reasonText(status));

    QVarLengthArray<std::pair<QByteArray, QByteArray>, 4> theirs;
    // This sum must match the put() calls below byte for byte, because the buffer starts
    // uninitialized and is exactly this long. For status 200 the status line takes 9 + 3 + 1 + 2 +
    // 2 = 17 bytes.
    qsizetype size = version.size() + statusDigits.size() + 1 + reason.size() + 2;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        if (isForced(it.key()))
            continue;
        // Converted before it is measured, since UTF-8 length can differ from QString length: "é"
        // is one character but two bytes.
        theirs.emplace_back(it.key().toUtf8(), it.value().toUtf8());
        size += theirs.back().first.size() + 2 + theirs.back().second.size() + 2;
    }
    size += lengthName.size() + lengthDigits.size() + ours.size() + body.size();

    QByteArray out(size, Qt::Uninitialized);
    char* at = out.data();
    const auto put = [&at](QByteArrayView bytes) {
        if (bytes.isEmpty())
            return; // an empty body has no data to copy from
        std::memcpy(at, bytes.data(), size_t(bytes.size()));
        at += bytes.size();
    };
    put(version);
    put(statusDigits);
    put(" ");
    put(reason);
    put("\r\n");
    for (const auto& [name, value] : theirs) {
        put(name);
        put(": ");
        put(value);
        put("\r\n");
    }
    put(lengthName);
    put(lengthDigits);
    put(ours);
    put(body);
    return out;
}

} // namespace corvane
