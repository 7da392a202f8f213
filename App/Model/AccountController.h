#pragma once

#include "API/DeviceCode.h"
#include "Model/ModelTypes.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class CancellationToken;
class ModelCore;

// The account: sign-in by password, by Google and by a device code in the browser, sign-out,
// the switch between the two server environments, and what the account's credits block.
class AccountController : public QObject {
    Q_OBJECT
public:
    // What the account's operations start in the other concerns.
    struct Calls {
        std::function<QCoro::Task<void>()> refresh;
        std::function<void(std::optional<QString>)> openFind;
        std::function<QCoro::Task<void>()> confirmEmailAndSearch;
        // The review's undo steps, which belong to the account being left.
        std::function<void()> forgetUndo;
    };

    AccountController(ModelCore& core, Calls calls, QObject* parent = nullptr);

    // ---- Sign-in ----
    QCoro::Task<void> signInWithPassword(QString email, QString password, bool create, bool agree);
    QCoro::Task<void> signInWithGoogle();
    QCoro::Task<void> startSignIn();
    // The web service's base address of the server environment in force.
    QUrl serviceBase() const;
    // Opens the service's pricing page ("#pricing" under its base address) in the default browser.
    void openPricing();
    // Calls off a sign-in that waits for the browser: the attempt ends without an error, and
    // whatever the browser or the service still sends for it is not taken.
    void cancelSignIn();
    // The form turned between signing in and creating an account: the last attempt's error goes.
    void dismissSignInError();
    // Asks the web service of the environment in force which sign-in methods it offers, into the
    // preferences state.
    QCoro::Task<void> loadServerConfig();
    void signOut();
    void setTestMode(bool on);
    // The user's answer once the practice-mode setting could not be read: the mode in force is
    // kept as it is, account and loaded data included; the other one is switched to.
    void choosePracticeMode(bool on);

    // ---- Blockers and credits ----
    std::optional<double> credits() const;
    std::optional<Blocker> blocker() const;
    void resolveBlocker();
    void resendConfirmEmail();

private:
    // The two ways through the browser: Google's page, whose session can also refuse, or the
    // service's own page for the device code.
    enum class BrowserWay { google, deviceCode };

    QCoro::Task<void> browserSignIn(BrowserWay way);
    // Opens the page for the code and records whether a browser took it; the wait for the key
    // does not wait for this.
    QCoro::Task<void> openSignInPage(BrowserWay way, DeviceStart start, quint64 attempt);
    QCoro::Task<void> pollForKey(
        BrowserWay way, DeviceStart start, quint64 attempt, std::shared_ptr<CancellationToken> stop);
    QCoro::Task<void> finishSignIn(DeviceToken token);
    QCoro::Task<void> keepKey(QString key, QString account);
    // Each sign-in is an attempt with a number; the returned one is the new attempt's.
    quint64 beginSignIn(const QString& method);
    void endSignIn(quint64 attempt);
    void cancelWebAuth();
    void clearAccountData();
    QCoro::Task<void> afterSwitch();

    ModelCore& m_core;
    Calls m_calls;
    quint64 m_signInAttempt = 0;
    // Ends the current attempt's wait between polls at once when it is called off.
    std::shared_ptr<CancellationToken> m_signInStop;
};

} // namespace corvane
