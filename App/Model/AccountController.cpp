// Sign-in, sign-out and the switch between the two server environments.
#include "Model/AccountController.h"

#include "API/APIError.h"
#include "API/PasswordSignIn.h"
#include "Core/Cancellation.h"
#include "Core/DetachedTask.h"
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "Core/URLAppending.h"
#include "Model/AccountState.h"
#include "Model/Fetch.h"
#include "Model/ModelCore.h"
#include "Model/ModelTexts.h"
#include "Model/NavigationState.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/OnboardingPort.h"
#include "Model/Ports/PostingDriver.h"
#include "Model/PreferencesState.h"
#include "Model/ReviewState.h"
#include "Model/SecretWrite.h"

namespace corvane {

namespace {

constexpr qint64 assumedLifetime = 600;
constexpr std::chrono::milliseconds googlePollGap{ 1500 };
// A service asking for longer gaps than this is answered at this pace all the same.
constexpr qint64 longestPollGap = 300;

enum class PollEnd { token, expired, refused, failed };

std::chrono::milliseconds devicePollGap(const DeviceStart& start)
{
    const qint64 seconds = start.interval && *start.interval >= 3 ? qMin(*start.interval, longestPollGap) : 2;
    return std::chrono::seconds(seconds);
}

// What a failed poll means: still waiting, refused in the browser, or something else.
std::optional<APIError::Kind> apiKind(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error.kind();
    } catch (...) {
        return std::nullopt;
    }
}

JSON::Object methodProperty(const QString& method)
{
    return JSON::Object{ { QStringLiteral("method"), method } };
}

} // namespace

AccountController::AccountController(ModelCore& core, Calls calls, QObject* parent)
    : QObject(parent)
    , m_core(core)
    , m_calls(std::move(calls))
{
}

quint64 AccountController::beginSignIn(const QString& method)
{
    // Numbered first: an earlier attempt woken by the cancel below must find itself replaced.
    const quint64 attempt = ++m_signInAttempt;
    // Whatever the browser still sends for an earlier attempt no longer counts.
    cancelWebAuth();
    if (m_signInStop)
        m_signInStop->cancel();
    m_signInStop = std::make_shared<CancellationToken>();
    m_core.account().setSignInError(std::nullopt);
    m_core.account().setIsSigningIn(true);
    if (!method.isEmpty())
        m_core.account().setLastSignInMethod(method);
    return attempt;
}

void AccountController::endSignIn(quint64 attempt)
{
    // A newer attempt is still under way; only the last one ends the signing-in state.
    if (attempt == m_signInAttempt)
        m_core.account().setIsSigningIn(false);
}

void AccountController::dismissSignInError()
{
    m_core.account().setSignInError(std::nullopt);
}

void AccountController::cancelSignIn()
{
    // Only a wait for the browser can be called off: a password sign-in is one request.
    if (!m_core.account().signInCode())
        return;
    ++m_signInAttempt;
    cancelWebAuth();
    if (m_signInStop)
        m_signInStop->cancel();
    m_core.account().setSignInCode(std::nullopt);
    m_core.account().setSignInError(std::nullopt);
    m_core.account().setIsSigningIn(false);
}

QCoro::Task<void> AccountController::signInWithPassword(QString email, QString password, bool create, bool agree)
{
    const StillCurrent still = m_core.stillHere();
    const quint64 attempt = beginSignIn(create ? QStringLiteral("email_signup") : QStringLiteral("email"));
    PasswordSignIn flow(m_core.baseURL(), ModelTexts::clientName());
    flow.setSleeper(m_core.services().sleeper);
    std::optional<DeviceToken> token;
    std::exception_ptr failure;
    try {
        token = co_await flow.run(std::move(email), std::move(password),
            create ? PasswordSignIn::Mode::signup : PasswordSignIn::Mode::login, agree);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!still)
        co_return;
    if (token)
        co_await finishSignIn(*token);
    else
        m_core.account().setSignInError(describe(failure));
    if (still)
        endSignIn(attempt);
}

QCoro::Task<void> AccountController::signInWithGoogle()
{
    return browserSignIn(BrowserWay::google);
}

QCoro::Task<void> AccountController::startSignIn()
{
    return browserSignIn(BrowserWay::deviceCode);
}

QCoro::Task<void> AccountController::browserSignIn(BrowserWay way)
{
    const bool google = way == BrowserWay::google;
    const StillCurrent still = m_core.stillHere();
    const quint64 attempt = beginSignIn(google ? QStringLiteral("google") : QString());
    std::optional<DeviceStart> start;
    std::exception_ptr failure;
    try {
        start = co_await m_core.api()->deviceStart(ModelTexts::clientName());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!still || attempt != m_signInAttempt)
        co_return;
    if (!start) {
        m_core.account().setSignInCode(std::nullopt);
        m_core.account().setSignInError(describe(failure));
        endSignIn(attempt);
        co_return;
    }
    m_core.account().setSignInCodeForGoogle(google);
    m_core.account().setSignInPageOpened(true);
    m_core.account().setSignInCode(start);
    runDetached(openSignInPage(way, *start, attempt), "Opening the sign-in page");
    co_await pollForKey(way, *start, attempt, m_signInStop);
    if (still)
        endSignIn(attempt);
}

QCoro::Task<void> AccountController::openSignInPage(BrowserWay way, DeviceStart start, quint64 attempt)
{
    const StillCurrent still = m_core.stillHere();
    const AppServices& services = m_core.services();
    QUrl page;
    bool opened = false;
    if (way == BrowserWay::deviceCode) {
        page = QUrl(start.verification_uri_complete, QUrl::StrictMode);
        if (services.settings->boolean(QStringLiteral("CVNoBrowserOpen")).value_or(false) || !page.isValid()
            || page.isRelative())
            page = QUrl();
    } else {
        // Once Google has signed the user in, the service goes on to approve this device code.
        const QUrl base = m_core.baseURL();
        page = cvAppending(base, QStringLiteral("auth/google")).value_or(base);
        const QByteArray next = QUrl::toPercentEncoding(
            QStringLiteral("/device?code=") + start.user_code + QStringLiteral("&client=mac"));
        page.setQuery(QStringLiteral("next=") + QString::fromLatin1(next), QUrl::StrictMode);
        if (const std::shared_ptr<WebAuthSession> webAuth = services.webAuth)
            opened = co_await webAuth->start(page);
        if (!still)
            co_return;
    }
    if (!opened && !page.isEmpty() && services.desktop)
        opened = co_await services.desktop->openUrlChecked(page);
    if (still && attempt == m_signInAttempt && m_core.account().signInCode() == start)
        m_core.account().setSignInPageOpened(opened);
}

QCoro::Task<void> AccountController::pollForKey(
    BrowserWay way, DeviceStart start, quint64 attempt, std::shared_ptr<CancellationToken> stop)
{
    // Google's page can also be closed or refused in its own session, and a refusal reads as the
    // user calling the sign-in off; on the service's page it is an error like any other.
    const bool google = way == BrowserWay::google;
    const StillCurrent still = m_core.stillHere();
    const QDateTime deadline = m_core.now().addSecs(start.expires_in.value_or(assumedLifetime));
    const std::chrono::milliseconds gap = google ? googlePollGap : devicePollGap(start);
    PollEnd end = PollEnd::expired;
    std::optional<DeviceToken> token;
    std::exception_ptr failure;
    const auto current = [&] { return still && attempt == m_signInAttempt && m_core.account().signInCode() == start; };
    while (current() && m_core.now() < deadline) {
        WebAuthSession* session = google ? m_core.services().webAuth.get() : nullptr;
        if (session && (session->cancelledByUser() || session->denied())) {
            end = PollEnd::refused;
            break;
        }
        try {
            co_await m_core.services().sleeper->sleep(gap, stop.get());
        } catch (const CancelledError&) {
            break;
        }
        if (!current())
            break;
        try {
            token = co_await m_core.api()->deviceToken(start.device_code);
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
        end = google && kind == APIError::Kind::denied ? PollEnd::refused : PollEnd::failed;
        break;
    }
    // A newer attempt, a cancel or a sign-in that finished meanwhile took over: this one ends
    // quietly, and leaves the browser page of a newer attempt alone.
    if (!current())
        co_return;
    if (google)
        cancelWebAuth();
    if (end == PollEnd::token) {
        co_await finishSignIn(*token);
        co_return;
    }
    m_core.account().setSignInCode(std::nullopt);
    if (end == PollEnd::expired)
        m_core.account().setSignInError(ModelTexts::signInExpired());
    else if (end == PollEnd::refused)
        m_core.account().setSignInError(ModelTexts::signInCancelled());
    else
        m_core.account().setSignInError(describe(failure));
}

QCoro::Task<void> AccountController::finishSignIn(DeviceToken token)
{
    const StillCurrent still = m_core.stillHere();
    AccountState& account = m_core.account();
    runDetached(keepKey(token.api_key, m_core.keyAccount()), "Keeping the account key");
    account.setApiKey(token.api_key);
    account.setEmail(token.email);
    m_core.storeEmail(token.email);
    account.setSignInCode(std::nullopt);
    m_core.updatePrefs([](Prefs& prefs) { prefs.onboarded = true; });
    m_core.navigation().setScreen(Screen::review);
    if (m_core.services().desktop)
        m_core.services().desktop->bringToFront();
    co_await m_calls.refresh();
    if (!still)
        co_return;
    m_core.track(QStringLiteral("signed_in"), methodProperty(account.lastSignInMethod()));
}

QCoro::Task<void> AccountController::keepKey(QString key, QString account)
{
    const StillCurrent still = m_core.stillHere();
    const bool kept = co_await storeSecret(m_core.services().keychain, key, account);
    // A key only this run knows is gone at the next launch: the user hears it now, not then.
    if (still && !kept && m_core.account().apiKey() == key)
        m_core.say(ModelTexts::signInNotKept(), true, false);
}

void AccountController::cancelWebAuth()
{
    const std::shared_ptr<WebAuthSession>& webAuth = m_core.services().webAuth;
    if (webAuth && webAuth->isOpen())
        webAuth->cancel();
}

void AccountController::clearAccountData()
{
    // Whatever is still on its way belongs to the account being left.
    m_core.advanceGeneration();
    ReviewState& review = m_core.review();
    review.setIsRefreshing(false);
    m_core.account().setMe(std::nullopt);
    review.setDesk(std::nullopt);
    review.setProducts({});
    review.setLeads({});
    review.setReceipts({});
    review.setProductFilter(std::nullopt);
    m_calls.forgetUndo();
    review.setLastRefresh(std::nullopt);
    review.setRefreshError(std::nullopt);
}

void AccountController::signOut()
{
    m_core.services().keychain->set(std::nullopt, m_core.keyAccount());
    m_core.account().setApiKey(std::nullopt);
    m_core.account().setEmail(std::nullopt);
    clearAccountData();
}

void AccountController::setTestMode(bool on)
{
    m_core.updatePrefs([on](Prefs& prefs) { prefs.testMode = on; });
    if (m_core.preferences().testModeUnread())
        m_core.setTestModeUnread(false);
    m_core.account().setApiKey(m_core.services().keychain->get(m_core.keyAccount()));
    m_core.account().setEmail(m_core.storedEmail());
    clearAccountData();
    runDetached(afterSwitch(), "The account switch");
    if (PostingDriver* driver = m_core.services().posting.driver.get())
        runDetached(driver->resetDriver(), "Resetting the browser driver");
}

void AccountController::choosePracticeMode(bool on)
{
    if (on != m_core.prefs().testMode) {
        setTestMode(on);
        return;
    }
    // Saved as the user's choice, so a relaunch reads it from the preferences.
    m_core.updatePrefs([on](Prefs& prefs) { prefs.testMode = on; });
    m_core.setTestModeUnread(false);
}

QUrl AccountController::serviceBase() const
{
    return m_core.baseURL();
}

void AccountController::openPricing()
{
    if (const std::optional<QUrl> pricing = cvAppending(m_core.baseURL(), QStringLiteral("#pricing")))
        m_core.openLink(*pricing);
}

QCoro::Task<void> AccountController::loadServerConfig()
{
    return m_core.loadServerConfig();
}

QCoro::Task<void> AccountController::afterSwitch()
{
    const StillCurrent still = m_core.stillHere();
    co_await m_core.loadServerConfig();
    if (still)
        co_await m_calls.refresh();
}

} // namespace corvane
