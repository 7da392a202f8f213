#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QUrl>
#include <chrono>
#include <exception>
#include <optional>

class QNetworkAccessManager;

namespace corvane {

// A plain request outside the web-service client: the service's public configuration, the
// update feed and the installer.
struct FetchAnswer {
    int status = 0; // 0 when the answer carried none
    QByteArray body;
};

// GETs the address with the given time-out and cache policy, sending the application's own
// user agent and no credentials. Nothing when no answer came at all (no connection, a time-out,
// a refused certificate); any answer that came, whatever its status, is returned.
QCoro::Task<std::optional<FetchAnswer>> fetch(QNetworkAccessManager* network, QUrl url,
    std::chrono::milliseconds timeout, QNetworkRequest::CacheLoadControl cache = QNetworkRequest::PreferNetwork);

// The user-facing text of whatever an operation threw.
QString describe(const std::exception& error);
QString describe(std::exception_ptr error);

} // namespace corvane
