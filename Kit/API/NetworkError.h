#pragma once

#include "Core/Error.h"

#include <QNetworkReply>
#include <QString>
#include <exception>

namespace corvane {

// A request that got no HTTP answer at all: no connection, a time-out, a refused certificate, a
// cancelled transfer. The text is the network layer's own.
class NetworkError : public Error {
public:
    NetworkError(QNetworkReply::NetworkError code, QString text);
    QNetworkReply::NetworkError code() const { return m_code; }
    QString errorDescription() const override { return m_text; }

private:
    QNetworkReply::NetworkError m_code;
    QString m_text;
};

// The request went out but its answer did not come back whole (a lost connection or a time-out
// after sending, or a success answer that could not be read): the service may well have made
// the change. False for failures that mean nothing arrived (a refused connection, an unknown
// host) and for the service's own refusals.
bool outcomeUnknown(std::exception_ptr failure);

// Throws NetworkError when the reply ended in a failure of the transport (a refused or lost
// connection, a time-out, a cancel, a broken answer), whatever part of the answer had arrived
// before it: a status line followed by half a body is no answer. An answer whose only fault is
// its HTTP status (400 or more, or a redirect not followed) is the service's own and passes.
void throwIfTransportFailed(const QNetworkReply& reply);

// A request whose address could not be formed: an id that is empty, "." or "..", or a base and
// path that do not make a valid address. Nothing was sent.
class InvalidAddressError : public Error {
public:
    explicit InvalidAddressError(QString path);
    const QString& path() const { return m_path; }
    QString errorDescription() const override;

private:
    QString m_path;
};

} // namespace corvane
