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
    Q_PROPERTY(std::optional<QString> apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(std::optional<QString> email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(std::optional<corvane::Me> me READ me WRITE setMe NOTIFY meChanged)
    Q_PROPERTY(
        std::optional<corvane::DeviceStart> signInCode READ signInCode WRITE setSignInCode NOTIFY signInCodeChanged)
    Q_PROPERTY(std::optional<QString> signInError READ signInError WRITE setSignInError NOTIFY signInErrorChanged)
    Q_PROPERTY(bool isSigningIn READ isSigningIn WRITE setIsSigningIn NOTIFY isSigningInChanged)
    Q_PROPERTY(QString lastSignInMethod READ lastSignInMethod WRITE setLastSignInMethod NOTIFY lastSignInMethodChanged)
    Q_PROPERTY(
        std::optional<corvane::EmailCheck> emailCheck READ emailCheck WRITE setEmailCheck NOTIFY emailCheckChanged)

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

Q_SIGNALS:
    void apiKeyChanged();
    void emailChanged();
    void meChanged();
    void signInCodeChanged();
    void signInErrorChanged();
    void isSigningInChanged();
    void lastSignInMethodChanged();
    void emailCheckChanged();
    void signInCodeForGoogleChanged();
};

} // namespace corvane
