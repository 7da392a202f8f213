// Sign-in, sign-out and the switch between the two server environments.
#include "API/APIError.h"
#include "API/PasswordSignIn.h"
#include "Core/Cancellation.h"
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "Core/URLAppending.h"
#include "Model/AppModel.h"
#include "Model/Fetch.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/OnboardingPort.h"
#include "Model/Ports/PostingPort.h"
#include "Model/ReviewController.h"
#include "Model/SecretWrite.h"

#include <QPointer>

namespace corvane {

namespace {

// Signs the user in with a password or with a device code approved in the browser, then files the
// key and opens the account. beginSignIn numbers the attempts, and the device-code coroutines
// compare their number with m_signInAttempt after they wake, so an attempt that was replaced or
// called off leaves the newer one's state alone. Both browser flows fetch a code, poll until a
// token, a refusal or the deadline, and meet the password flow in finishSignIn. Sign-out and the
// environment switch share clearAccountData, which raises m_generation so that replies for the old
// account can be told apart.
constexpr qint64 assumedLifetime = 600;
constexpr std::chrono::milliseconds googlePollGap{ 1500 };
// A service asking for longer gaps than this is answered at this pace all the same.
constexpr qint64 longestPollGap = 300;

// How the Google poll ended. The poll starts out with expired, so a loop that simply runs past its
// deadline has nothing to set.
enum class PollEnd { token, expired, refused, failed };

std::chrono::milliseconds devicePollGap(const DeviceStart& start)
{
    // An interval of 5 gives 5 seconds and one of 900 is held at 300; a missing interval, or one
    // below 3, gives 2 seconds.
    const qint64 seconds = start.interval && *start.interval >= 3 ? qMin(*start.interval, longestPollGap) : 2;
    return std::chrono::seconds(seconds);
}

// What a failed poll means: still waiting, refused in the browser, or something else.
std::optional<APIError::Kind> apiKind(std::exception_ptr failure)
{
    // Rethrowing is the way to see the type behind an exception_ptr. The pointer must hold an
    // exception: rethrowing a null one is undefined.
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error.kind();
    } catch (...) {
        // A failure of another type has no kind. That never equals pending, so both polls stop on
        // it instead of asking again.
        return std::nullopt;
    }
}

JSON::Object methodProperty(const QString& method)
{
    return JSON::Object{ { QStringLiteral("method"), method } };
}

} // namespace

quint64 AppModel::beginSignIn(const QString& method)
{
    // Numbered first: an earlier attempt woken by the cancel below must find itself replaced.
    const quint64 attempt = ++m_signInAttempt;
    // Whatever the browser still sends for an earlier attempt no longer counts.
    cancelWebAuth();
    if (m_signInStop)
        m_signInStop->cancel();
    // Each attempt has its own token. The polls hold theirs as a shared_ptr parameter, so
    // replacing the member here doesn't destroy a token that a sleeping poll still uses.
    m_signInStop = std::make_shared<CancellationToken>();
    m_account->setSignInError(std::nullopt);
    m_account->setIsSigningIn(true);
    // startSignIn passes no method, so the one remembered from before stays and is what
    // finishSignIn reports.
    if (!method.isEmpty())
        m_account->setLastSignInMethod(method);
    return attempt;
}

void AppModel::endSignIn(quint64 attempt)
{
    // A newer attempt is still under way; only the last one ends the signing-in state.
    if (attempt == m_signInAttempt)
        m_account->setIsSigningIn(false);
}

void AppModel::cancelSignIn()
{
    // Only a wait for the browser can be called off: a password sign-in is one request.
    if (!m_account->signInCode())
        return;
    // With the number raised before the cancel, the woken poll finds itself out of date and
    // returns without writing an error over the state set below.
    ++m_signInAttempt;
    cancelWebAuth();
    if (m_signInStop)
        m_signInStop->cancel();
    m_account->setSignInCode(std::nullopt);
    m_account->setSignInError(std::nullopt);
    // The abandoned attempt can't do this itself: endSignIn ignores its old number.
    m_account->setIsSigningIn(false);
}

// The texts are taken by value because the coroutine goes on after the caller's own strings may be
// gone.
QCoro::Task<void> AppModel::signInWithPassword(QString email, QString password, bool create, bool agree)
{
    // Turns null when the model is destroyed during a wait. It has to be checked after a co_await,
    // before any member is touched.
    const QPointer<AppModel> self(this);
    const quint64 attempt = beginSignIn(create ? QStringLiteral("email_signup") : QStringLiteral("email"));
    PasswordSignIn flow(baseURL(), ModelTexts::clientName());
    flow.setSleeper(m_services.sleeper);
    std::optional<DeviceToken> token;
    std::exception_ptr failure;
    try {
        token = co_await flow.run(std::move(email), std::move(password),
            create ? PasswordSignIn::Mode::signup : PasswordSignIn::Mode::login, agree);
    } catch (...) {
        // The exception is only kept here and described further down, once it is known that the
        // model still exists.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (token)
        co_await finishSignIn(*token);
    else
        m_account->setSignInError(describe(failure));
    // finishSignIn waits for a refresh, so the model may have gone since the last check.
    if (self)
        endSignIn(attempt);
}

QCoro::Task<void> AppModel::signInWithGoogle()
{
    const QPointer<AppModel> self(this);
    const quint64 attempt = beginSignIn(QStringLiteral("google"));
    std::optional<DeviceStart> start;
    std::exception_ptr failure;
    try {
        start = co_await api()->deviceStart(ModelTexts::clientName());
    } catch (...) {
        failure = std::current_exception();
    }
    // A replaced attempt leaves without endSignIn, as the signing-in state now belongs to the
    // newer one.
    if (!self || attempt != m_signInAttempt)
        co_return;
    if (!start) {
        m_account->setSignInCode(std::nullopt);
        m_account->setSignInError(describe(failure));
        endSignIn(attempt);
        co_return;
    }
    // Set before the code, so that whoever reacts to the new code already finds the right flag.
    m_account->setSignInCodeForGoogle(true);
    m_account->setSignInCode(start);

    // Once Google has signed the user in, the service goes on to approve this device code.
    QUrl page = cvAppending(baseURL(), QStringLiteral("auth/google")).value_or(baseURL());
    // The inner address is encoded whole, so its own ? and & stay inside the one parameter:
    // /device?code=AB&client=mac becomes next=%2Fdevice%3Fcode%3DAB%26client%3Dmac. Left bare,
    // client would be read as a parameter of the outer page.
    const QByteArray next
        = QUrl::toPercentEncoding(QStringLiteral("/device?code=") + start->user_code + QStringLiteral("&client=mac"));
    page.setQuery(QStringLiteral("next=") + QString::fromLatin1(next), QUrl::StrictMode);
    // If no browser session can be started, the page goes to the desktop instead. The poll works
    // either way, because the token comes from the service and not from the page.
    const bool started = m_services.webAuth && m_services.webAuth->start(page);
    if (!started && m_services.desktop)
        m_services.desktop->openUrl(page);

    co_await pollGoogle(*start, attempt, m_signInStop);
    if (self)
        endSignIn(attempt);
}

QCoro::Task<void> AppModel::pollGoogle(DeviceStart start, quint64 attempt, std::shared_ptr<CancellationToken> stop)
{
    const QPointer<AppModel> self(this);
    // A start that names no lifetime is given 600 seconds.
    const QDateTime deadline = now().addSecs(start.expires_in.value_or(assumedLifetime));
    PollEnd end = PollEnd::expired;
    std::optional<DeviceToken> token;
    std::exception_ptr failure;
    // The model is tested first, as the rest reads its members. Comparing the code as well ends
    // the poll when another path has already cleared or replaced it.
    const auto current = [&] { return self && attempt == m_signInAttempt && m_account->signInCode() == start; };
    while (current() && now() < deadline) {
        WebAuthSession* session = m_services.webAuth.get();
        // Looked at on every pass before the sleep, so a closed or refused page is noticed about
        // one gap of 1.5 seconds later, without another request.
        if (session && (session->cancelledByUser() || session->denied())) {
            end = PollEnd::refused;
            break;
        }
        try {
            co_await m_services.sleeper->sleep(googlePollGap, stop.get());
        } catch (const CancelledError&) {
            // The end still says expired here, but beginSignIn and cancelSignIn raise the number
            // before they cancel, so the check after the loop returns before that text is shown.
            break;
        }
        if (!current())
            break;
        try {
            token = co_await api()->deviceToken(start.device_code);
        } catch (...) {
            failure = std::current_exception();
        }
        // Called off or replaced while the request was out: even a key that came back is not
        // taken, as the user asked this attempt to end.
        if (!current())
            co_return;
        if (token) {
            end = PollEnd::token;
            break;
        }
        const std::optional<APIError::Kind> kind = apiKind(failure);
        if (kind == APIError::Kind::pending) {
            failure = nullptr;
            continue;
        }
        // Only a denial reads as refused. For anything else the exception is kept in failure and
        // described to the user.
        end = kind == APIError::Kind::denied ? PollEnd::refused : PollEnd::failed;
        break;
    }
    // A newer attempt, a cancel or a sign-in that finished meanwhile took over: this one ends
    // quietly, and leaves the browser page of a newer attempt alone.
    if (!current())
        co_return;
    cancelWebAuth();
    if (end == PollEnd::token) {
        co_await finishSignIn(*token);
        co_return;
    }
    m_account->setSignInCode(std::nullopt);
    if (end == PollEnd::expired)
        m_account->setSignInError(ModelTexts::signInExpired());
    else if (end == PollEnd::refused)
        m_account->setSignInError(ModelTexts::signInCancelled());
    else
        m_account->setSignInError(describe(failure));
}

// The same course as signInWithGoogle, but the page comes from the service's reply, and the pace
// follows the interval it asks for.
QCoro::Task<void> AppModel::startSignIn()
{
    const QPointer<AppModel> self(this);
    const quint64 attempt = beginSignIn(QString());
    std::optional<DeviceStart> start;
    std::exception_ptr failure;
    try {
        start = co_await api()->deviceStart(ModelTexts::clientName());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || attempt != m_signInAttempt)
        co_return;
    if (!start) {
        m_account->setSignInCode(std::nullopt);
        m_account->setSignInError(describe(failure));
        endSignIn(attempt);
        co_return;
    }
    m_account->setSignInCodeForGoogle(false);
    m_account->setSignInCode(start);
    // With this setting on, no page is opened, yet the poll below runs as usual. Unset counts as
    // off.
    if (!m_services.settings->boolean(QStringLiteral("CVNoBrowserOpen")).value_or(false)) {
        // A malformed or relative address is not handed to the desktop.
        const QUrl page(start->verification_uri_complete, QUrl::StrictMode);
        if (page.isValid() && !page.isRelative() && m_services.desktop)
            m_services.desktop->openUrl(page);
    }
    co_await pollDevice(*start, attempt, m_signInStop);
    if (self)
        endSignIn(attempt);
}

QCoro::Task<void> AppModel::pollDevice(DeviceStart start, quint64 attempt, std::shared_ptr<CancellationToken> stop)
{
    const QPointer<AppModel> self(this);
    const QDateTime deadline = now().addSecs(start.expires_in.value_or(assumedLifetime));
    std::exception_ptr failure;
    const auto current = [&] { return self && attempt == m_signInAttempt && m_account->signInCode() == start; };
    while (current() && now() < deadline) {
        try {
            co_await m_services.sleeper->sleep(devicePollGap(start), stop.get());
        } catch (const CancelledError&) {
            break;
        }
        if (!current())
            break;
        std::optional<DeviceToken> token;
        try {
            token = co_await api()->deviceToken(start.device_code);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!current())
            co_return;
        if (token) {
            co_await finishSignIn(*token);
            co_return;
        }
        // Pending is the one answer worth another round. Any other failure leaves the loop with
        // the exception still in hand.
        if (apiKind(failure) != APIError::Kind::pending)
            break;
        // Must be dropped: after the loop, a failure that is still set would be shown in place of
        // the expiry text.
        failure = nullptr;
    }
    if (!current())
        co_return;
    m_account->setSignInCode(std::nullopt);
    m_account->setSignInError(failure ? describe(failure) : ModelTexts::signInExpired());
}

QCoro::Task<void> AppModel::finishSignIn(DeviceToken token)
{
    const QPointer<AppModel> self(this);
    // Not awaited, so the sign-in goes on while the keychain is still writing. keepKey holds its
    // own copies of the key and the account name.
    keepKey(token.api_key, keyAccount());
    m_account->setApiKey(token.api_key);
    m_account->setEmail(token.email);
    storeEmail(token.email);
    // Clearing the code also makes the check in a poll that is still running fail, so that poll
    // ends quietly.
    m_account->setSignInCode(std::nullopt);
    updatePrefs([](Prefs& prefs) { prefs.onboarded = true; });
    m_navigation->setScreen(Screen::review);
    if (m_services.desktop)
        m_services.desktop->bringToFront();
    co_await m_reviewController->refresh();
    if (!self)
        co_return;
    track(QStringLiteral("signed_in"), methodProperty(m_account->lastSignInMethod()));
}

QCoro::Task<void> AppModel::keepKey(QString key, QString account)
{
    const QPointer<AppModel> self(this);
    // The account name was fixed when the call was made, so a switch of environment during the
    // write can't send the key to the other account. The comparison below keeps the warning away
    // if that key is no longer the one in use.
    const bool kept = co_await storeSecret(m_services.keychain, key, account);
    // A key only this run knows is gone at the next launch: the user hears it now, not then.
    if (self && !kept && m_account->apiKey() == key)
        say(ModelTexts::signInNotKept(), true, false);
}

void AppModel::cancelWebAuth()
{
    if (m_services.webAuth && m_services.webAuth->isOpen())
        m_services.webAuth->cancel();
}

void AppModel::clearAccountData()
{
    // Whatever is still on its way belongs to the account being left.
    ++m_generation;
    m_review->setIsRefreshing(false);
    m_account->setMe(std::nullopt);
    m_review->setDesk(std::nullopt);
    m_review->setProducts({});
    m_review->setLeads({});
    m_review->setReceipts({});
    m_review->setProductFilter(std::nullopt);
    m_review->setUndoStack({});
    m_review->setLastRefresh(std::nullopt);
}

// Preferences are left alone, so onboarded stays set for the next sign-in.
void AppModel::signOut()
{
    m_services.keychain->set(std::nullopt, keyAccount());
    m_account->setApiKey(std::nullopt);
    m_account->setEmail(std::nullopt);
    clearAccountData();
}

void AppModel::setTestMode(bool on)
{
    // Comes first, because the key and the email below are read again for the environment just
    // chosen.
    updatePrefs([on](Prefs& prefs) { prefs.testMode = on; });
    m_account->setApiKey(m_services.keychain->get(keyAccount()));
    m_account->setEmail(storedEmail());
    clearAccountData();
    // Starts after the data is cleared, so its requests belong to the new generation. It isn't
    // awaited: the driver is reset without waiting for the server's replies.
    afterSwitch();
    if (m_services.posting)
        m_services.posting->resetDriver();
}

QCoro::Task<void> AppModel::afterSwitch()
{
    const QPointer<AppModel> self(this);
    co_await loadServerConfig();
    if (self)
        co_await m_reviewController->refresh();
}

} // namespace corvane
