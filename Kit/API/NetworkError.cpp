#include "API/NetworkError.h"

#include "API/APIError.h"

namespace corvane {

namespace {

// The errors the network layer derives from an HTTP status of 400 or more; every other error
// comes from the connection itself.
bool derivedFromStatus(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

} // namespace

NetworkError::NetworkError(QNetworkReply::NetworkError code, QString text)
    : m_code(code)
    , m_text(std::move(text))
{
}

void throwIfTransportFailed(const QNetworkReply& reply)
{
    const QNetworkReply::NetworkError code = reply.error();
    if (code == QNetworkReply::NoError)
        return;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() >= 400 && derivedFromStatus(code)) {
        // Qt may name the status before the body is in: an error answer cut short is a lost
        // connection like any other, not the service's word.
        const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid() || reply.bytesAvailable() >= length.toLongLong())
            return;
    }
    // A redirect that is not followed (to another origin, or one too many) is the service's
    // answer with its 3xx status.
    const bool redirectRefused
        = code == QNetworkReply::InsecureRedirectError || code == QNetworkReply::TooManyRedirectsError;
    if (status.isValid() && status.toInt() >= 300 && status.toInt() < 400 && redirectRefused)
        return;
    // The network layer ends a transfer that outlives its time-out as cancelled: "Operation
    // canceled" would tell the user they stopped it. A cancel asked for is reported by its caller.
    if (code == QNetworkReply::OperationCanceledError)
        throw NetworkError(code, QStringLiteral("The request timed out."));
    throw NetworkError(code, reply.errorString());
}

bool outcomeUnknown(std::exception_ptr failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkError& error) {
        switch (error.code()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::ProtocolUnknownError:
            return false;
        default:
            return true;
        }
    } catch (const APIError& error) {
        return error.kind() == APIError::Kind::decoding;
    } catch (...) {
        return false;
    }
}

InvalidAddressError::InvalidAddressError(QString path)
    : m_path(std::move(path))
{
}

QString InvalidAddressError::errorDescription() const
{
    return QStringLiteral("Can't form a server address for \"%1\".").arg(m_path);
}

} // namespace corvane
