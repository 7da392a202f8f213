#include "MCP/HTTPMessage.h"

#include "Core/Error.h"

#include <array>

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
    QByteArray out;
    out.reserve(body.size() + 256);
    out += "HTTP/1.1 ";
    out += QByteArray::number(status);
    out += ' ';
    out += reasonText(status);
    out += "\r\n";
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        if (isForced(it.key()))
            continue;
        out += it.key().toUtf8();
        out += ": ";
        out += it.value().toUtf8();
        out += "\r\n";
    }
    out += "content-length: ";
    out += QByteArray::number(body.size());
    out += "\r\nconnection: close\r\ncache-control: no-store\r\n\r\n";
    out += body;
    return out;
}

} // namespace corvane
