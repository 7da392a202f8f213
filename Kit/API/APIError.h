#pragma once

#include "Core/Error.h"
#include "Core/JSONCoding.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

namespace corvane {

// The failure of a web-service call, with one fixed user-facing text per case. The sign-in flows
// throw it too.
class APIError : public Error {
public:
    enum class Kind {
        http, // the service answered outside 200 to 299
        decoding, // a success answer that is not the expected record
        pending, // device sign-in not yet confirmed in the browser
        denied, // device sign-in refused in the browser
        expired, // the device sign-in code expired
        noKey, // no API key stored
    };

    static APIError http(
        int status, std::optional<QString> code = std::nullopt, std::optional<QString> message = std::nullopt);
    static APIError decoding(QString text);
    static APIError pending() { return APIError(Kind::pending); }
    static APIError denied() { return APIError(Kind::denied); }
    static APIError expired() { return APIError(Kind::expired); }
    static APIError noKey() { return APIError(Kind::noKey); }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; } // http only
    const std::optional<QString>& code() const { return m_code; } // http only
    const std::optional<QString>& message() const { return m_message; } // http only
    const QString& text() const { return m_text; } // decoding only

    QString errorDescription() const override;
    // A 401, whatever its code.
    bool isUnauthorized() const;
    // The service refused a change of a lead's status: 400 with the code "bad_status".
    bool isBadStatus() const;
    // The same two of a caught failure: false for anything that is not an APIError.
    static bool isUnauthorized(const std::exception_ptr& failure);
    static bool isBadStatus(const std::exception_ptr& failure);

    bool operator==(const APIError& other) const;

private:
    explicit APIError(Kind kind)
        : m_kind(kind)
    {
    }

    Kind m_kind;
    int m_status = 0;
    std::optional<QString> m_code;
    std::optional<QString> m_message;
    QString m_text;
};

// The body the service sends with a failed request: a machine code and a message for the user.
struct APIErrorBody {
    std::optional<QString> error;
    std::optional<QString> message;

    static APIErrorBody fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;

    // The error body of an answer, or an empty one when the bytes are not one (an HTML page, an
    // empty body, a number under "error").
    static APIErrorBody fromAnswer(const QByteArray& bytes);
    APIError toError(int status) const { return APIError::http(status, error, message); }
};

} // namespace corvane
