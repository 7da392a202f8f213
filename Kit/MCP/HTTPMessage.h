#pragma once

#include "Core/JSON.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace corvane {

// One HTTP request as the loopback server read it. Header names are lower-cased and values
// trimmed of spaces and tabs; when a name occurs twice the later line wins.
struct HTTPRequest {
    QString method; // exactly as sent: "post" is not "POST"
    QString path; // the request target as sent, query included
    QMap<QString, QString> headers;
    QByteArray body;

    // The header's value, or nothing when the request has no such header. `name` is lower case.
    std::optional<QString> header(const QString& name) const;
};

struct HTTPResponse {
    int status = 200;
    QMap<QString, QString> headers;
    QByteArray body;

    // A JSON answer: the single header content-type: application/json and the value in the
    // system's JSON style. A value that cannot be written leaves the body empty, status unchanged.
    static HTTPResponse json(int status, const JSON& value);

    // The bytes on the wire: status line with the fixed reason phrase, the handler's headers with
    // content-length, connection and cache-control always set by us, an empty line, the body.
    QByteArray serialized() const;
};

// The reason phrase we write for a status; every status we do not name is "OK".
QString reasonPhrase(int status);

} // namespace corvane
