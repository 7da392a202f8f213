#pragma once

#include "API/Account.h"
#include "API/DeviceCode.h"
#include "API/FounderMessage.h"
#include "Model/StateField.h"

#include <QObject>
#include <optional>

namespace corvane {

// Who is signed in, and the sign-in under way.
class AccountState : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    CORVANE_STATE(std::optional<QString>, apiKey, setApiKey, std::nullopt)
    CORVANE_STATE(std::optional<QString>, email, setEmail, std::nullopt)
    CORVANE_STATE(std::optional<Me>, me, setMe, std::nullopt)
    CORVANE_STATE(std::optional<DeviceStart>, signInCode, setSignInCode, std::nullopt)
    CORVANE_STATE(std::optional<QString>, signInError, setSignInError, std::nullopt)
    CORVANE_STATE(bool, isSigningIn, setIsSigningIn, false)
    // "email", "email_signup" or "google"
    CORVANE_STATE(QString, lastSignInMethod, setLastSignInMethod, QStringLiteral("email"))
    CORVANE_STATE(std::optional<EmailCheck>, emailCheck, setEmailCheck, std::nullopt)
    // Whether the code being waited for was asked for by the Google flow (else the browser's
    // device-code flow): the wait names only what the user is doing.
    CORVANE_STATE(bool, signInCodeForGoogle, setSignInCodeForGoogle, false)
    // Whether the page for that code was opened in a browser; when it was not, the sign-in step
    // says so and shows the address to type the code into.
    CORVANE_STATE(bool, signInPageOpened, setSignInPageOpened, true)
};

} // namespace corvane
