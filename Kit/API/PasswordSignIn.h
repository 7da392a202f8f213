#pragma once

#include "API/DeviceCode.h"
#include "Core/Cancellation.h"
#include "Core/Sleeper.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkReply;

namespace corvane {

// Signs in (or up) with e-mail and password and approves a fresh device code with the web
// session, exactly as the browser page would, then collects the device key. Each run has a
// private network session of its own that keeps no cookies and follows no redirects, so
// nothing of the web session outlives the call.
class PasswordSignIn {
public:
    enum class Mode { login, signup };

    // "login" or "signup", exactly; anything else gives nothing.
    static std::optional<Mode> modeFromRawValue(QStringView raw);
    static QString rawValue(Mode mode);

    PasswordSignIn(QUrl base, QString client);

    QUrl base;
    QString client; // the name sent with the device start ("Corvane for Mac")

    // The wait between polls for the key; tests put in one that does not wait.
    void setSleeper(std::shared_ptr<Sleeper> sleeper) { m_sleeper = std::move(sleeper); }

    // Pass the password by move: the run wipes its copy, and the request body made from it, as
    // soon as the sign-in request has been answered. A cancelled token ends the run at once with
    // CancelledError, whether a request is in flight or a wait is running.
    QCoro::Task<DeviceToken> run(
        QString email, QString password, Mode mode, bool agreeToTerms, const CancellationToken* cancel = nullptr) const;

    // The text for a "cookie" request header made from the Set-Cookie fields of an answer:
    // "name=value" pairs joined by "; ", in the answer's order; empty without an answer.
    static QString sessionCookie(const QNetworkReply* response);

    // How many polls for the key, and how long between them.
    static constexpr int pollCount = 10;
    static constexpr std::chrono::milliseconds pollGap{ 700 };

private:
    std::shared_ptr<Sleeper> m_sleeper = std::make_shared<TimerSleeper>();
};

} // namespace corvane
