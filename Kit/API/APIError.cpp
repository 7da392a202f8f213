/*
 * Builds the failure value of a service call, turns it into user-facing text and answers questions
 * about it. Each factory fills only the fields of its own kind and the others keep their defaults,
 * so equality can simply compare all five. For a failed request, APIErrorBody::fromAnswer reads
 * the bytes and toError joins the result with the HTTP status. Code that holds only a
 * std::exception_ptr uses the static tests, which unwrap it and call the member test of the same
 * name.
 */
#include "API/APIError.h"

namespace corvane {

APIError APIError::http(int status, std::optional<QString> code, std::optional<QString> message)
{
    APIError error(Kind::http);
    error.m_status = status;
    error.m_code = std::move(code);
    error.m_message = std::move(message);
    return error;
}

APIError APIError::decoding(QString text)
{
    APIError error(Kind::decoding);
    error.m_text = std::move(text);
    return error;
}

// A non-empty message from the service wins, then a known code, then a generic line. The status
// alone never picks a text: a 401 with neither code nor message reads "Server said error (401)."
// although isUnauthorized() is true.
QString APIError::errorDescription() const
{
    switch (m_kind) {
    case Kind::http:
        if (m_message && !m_message->isEmpty())
            return *m_message;
        if (m_code == u"unauthorized")
            return QStringLiteral("Your sign-in has expired. Please sign in again.");
        if (m_code == u"no_credits")
            return QStringLiteral("You're out of credits.");
        if (m_code == u"ai_cap" || m_code == u"ai_out")
            return QStringLiteral("Today's AI budget is used up. Try again tomorrow.");
        return QStringLiteral("Server said %1 (%2).").arg(m_code.value_or(QStringLiteral("error"))).arg(m_status);
    case Kind::decoding:
        return QStringLiteral("Unexpected answer from the server: ") + m_text;
    case Kind::pending:
        return QStringLiteral("Waiting for you to press Connect in the browser.");
    case Kind::denied:
        return QStringLiteral("Sign-in was cancelled in the browser.");
    case Kind::expired:
        return QStringLiteral("The sign-in code expired. Start again.");
    case Kind::noKey:
        return QStringLiteral("Not signed in.");
    }
    return {};
}

bool APIError::isUnauthorized() const
{
    return m_kind == Kind::http && m_status == 401;
}

bool APIError::isBadStatus() const
{
    return m_kind == Kind::http && m_status == 400 && m_code == u"bad_status";
}

namespace {

// An exception_ptr can only be inspected by throwing it again, so `failure` must not be null. The
// member pointer's type also selects the overload without parameters from the two that share each
// name.
bool caught(const std::exception_ptr& failure, bool (APIError::*test)() const)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return (error.*test)();
    } catch (...) {
        return false;
    }
}

} // namespace

bool APIError::isUnauthorized(const std::exception_ptr& failure)
{
    return caught(failure, &APIError::isUnauthorized);
}

bool APIError::isBadStatus(const std::exception_ptr& failure)
{
    return caught(failure, &APIError::isBadStatus);
}

bool APIError::operator==(const APIError& other) const
{
    return m_kind == other.m_kind && m_status == other.m_status && m_code == other.m_code
        && m_message == other.m_message && m_text == other.m_text;
}

APIErrorBody APIErrorBody::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<QString>(u"error"), r.optional<QString>(u"message") };
}

QJsonValue APIErrorBody::toJson() const
{
    return JsonWriter().put(QStringLiteral("error"), error).put(QStringLiteral("message"), message);
}

APIErrorBody APIErrorBody::fromAnswer(const QByteArray& bytes)
{
    // Only a DecodingError becomes the empty body; other exceptions pass through. The status
    // survives in toError, so an HTML page sent with 502 still reads "Server said error (502)."
    try {
        return fromJson(parseJsonBytes(bytes));
    } catch (const DecodingError&) {
        return {};
    }
}

} // namespace corvane
