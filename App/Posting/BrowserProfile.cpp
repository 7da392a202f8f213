/*
 * Gets the posting browser's sign-ins ready and finds out how they stand. Making the profile and
 * testing the sites share one path through the driver: get the client, make a session, start it,
 * close it, then store or report the outcome. openToSignIn starts the browser's own program
 * instead, and makes the profile first when its folder doesn't hold one yet. Answers go to the
 * preferences and messages to the user through the context, while inCorvaneWindow is static, works
 * on its arguments alone and reports failure as an empty optional.
 */
#include "Posting/BrowserProfile.h"

#include "Browser/PageGuard.h"
#include "Browser/ProfileBrowserSession.h"
#include "Browser/URLPolicy.h"
#include "Model/Ports/Desktop.h"
#include "Platform/BrowserApp.h"
#include "Posting/PostingContext.h"
#include "Posting/SetupTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace corvane {

using namespace std::chrono_literals;

namespace {

// Waited between opening a page and taking its snapshot, once per tested site: three sites add 6 s
// to a check.
constexpr auto pageSettle = 2s;

QString describe(const std::exception& error)
{
    // The application's own errors carry a text of their own, so they are tried first; other
    // exceptions fall back to what(), read as UTF-8.
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->errorDescription();
    return QString::fromUtf8(error.what());
}

// The page each site is tested on: its home page, or in practice mode the practice server's
// check pages (only Reddit and X have them).
QString checkPage(Site site, bool practice, const QUrl& practiceBase)
{
    if (!practice)
        return homeURL(site);
    // The paths are appended as plain text, so a base ending in "/" would give "//r/SaaS/…". Any
    // site but Reddit gets the X page here, which is why checkSignIns skips the other sites in
    // practice mode.
    const QString base = practiceBase.toString();
    return site == Site::reddit ? base + QStringLiteral("/r/SaaS/comments/check/signin")
                                : base + QStringLiteral("/x/check/status/1");
}

bool isWebPage(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// Built outside the coroutine: brace lists inside one miscompile.
QStringList profileArguments(const QString& page)
{
    // The folder has to be the one the driver keeps the profile in, otherwise the user would sign
    // in to a profile that posting runs don't use.
    return { QStringLiteral("--user-data-dir=") + BrowserProfile::profileDir(), QStringLiteral("--no-first-run"),
        page };
}

} // namespace

QString BrowserProfile::profileName()
{
    // The folder and the driver session are both found by this name. Changing it points them at
    // another folder and leaves the sign-ins made so far behind.
    return QStringLiteral("Corvane");
}

QString BrowserProfile::profileDir()
{
    return ProfileBrowserSession::profileFolder(profileName());
}

BrowserProfile::BrowserProfile(const PostingContext& context, Hooks hooks)
    : m_context(context)
    , m_hooks(std::move(hooks))
{
}

QCoro::Task<void> BrowserProfile::createProfile()
{
    // A pointer, because the reference ensureDriver returns is needed after the try block that
    // guards the call.
    DriverClient* driver = nullptr;
    try {
        driver = &m_hooks.ensureDriver();
    } catch (const std::exception& error) {
        m_context.say(SetupTexts::couldNotCreateProfile(describe(error)), true);
        co_return;
    }
    // Nothing creates the profile explicitly: it comes from starting a session on it once. That is
    // why a failed start is reported as a failed creation, while a failed close is not.
    std::unique_ptr<StartableBrowserSession> session
        = m_hooks.makeSession(*driver, BrowserChoice::corvaneProfile(profileName()));
    try {
        co_await session->start();
    } catch (const std::exception& error) {
        m_context.say(SetupTexts::couldNotCreateProfile(describe(error)), true);
        co_return;
    }
    try {
        co_await session->close();
    } catch (const std::exception&) {
        // The profile is made; a window that would not close changes nothing about that.
    }
    m_context.say(SetupTexts::profileCreated());
}

QCoro::Task<void> BrowserProfile::checkSignIns()
{
    DriverClient* driver = nullptr;
    try {
        driver = &m_hooks.ensureDriver();
    } catch (const std::exception& error) {
        m_context.say(SetupTexts::couldNotCheck(describe(error)), true);
        co_return;
    }
    // One copy taken before the first wait, so the browser, the enabled sites and the practice
    // mode stay the same for the whole check even if the preferences change meanwhile.
    const Prefs prefs = m_context.prefs();
    std::unique_ptr<StartableBrowserSession> session = m_hooks.makeSession(*driver, prefs.browser);
    try {
        co_await session->start();
    } catch (const std::exception& error) {
        m_context.say(SetupTexts::couldNotCheck(describe(error)), true);
        co_return;
    }

    const bool practice = prefs.testMode;
    // Starts empty and later replaces the stored map whole, so a site skipped below ends up with
    // no answer rather than its earlier one.
    QMap<QString, QString> results;
    std::optional<QString> failure;
    for (const Site site : allSites) {
        if (!prefs.enabledSites.contains(site))
            continue;
        // X is tested only on its practice page; outside practice mode it gets no entry.
        if (site == Site::x && !practice)
            continue;
        if (practice && site != Site::reddit && site != Site::x)
            continue;
        try {
            co_await session->open(QUrl(checkPage(site, practice, m_context.parts.practiceBase)));
            co_await m_context.inputs.sleeper->sleep(pageSettle);
            PageSnapshot snapshot = co_await session->snapshot();
            // The practice check page's own address ends in "signin", which alone would read as a
            // signed-out page: there only what the page shows counts.
            if (practice)
                snapshot.url.clear();
            // Only a finding of the login kind reads as signed out. No finding, or one of another
            // kind, reads as signed in.
            const bool signedOut = PageGuard::check(snapshot, std::nullopt) == NeedsYou::Kind::login;
            results.insert(id(site),
                signedOut      ? QStringLiteral("signed out")
                    : practice ? QStringLiteral("test_user (practice page)")
                               : QStringLiteral("signed in"));
        } catch (const std::exception& error) {
            // Kept as text and reported later, because the session must still be closed and C++
            // allows no co_await inside a catch block. The first failing site ends the loop.
            failure = describe(error);
            break;
        }
    }
    try {
        co_await session->close();
    } catch (const std::exception&) {
        // A window that would not close changes neither the answers nor the failure.
    }
    // One failure discards the answers of the sites tested before it. The stored answers and their
    // time stay as they were, so the two still belong together.
    if (failure) {
        m_context.say(SetupTexts::couldNotCheck(*failure), true);
        co_return;
    }
    m_context.updatePrefs([&results](Prefs& stored) { stored.signedIn = results; });
    const QDateTime now = m_context.now();
    m_context.updatePrefs([&now](Prefs& stored) { stored.signedInCheckedAt = now; });
}

QCoro::Task<void> BrowserProfile::openToSignIn(QString url)
{
    if (!isWebPage(url)) {
        m_context.say(SetupTexts::signInPageNotWeb(), true);
        co_return;
    }
    // Held as a shared pointer of its own, so the desktop outlives the wait for createProfile
    // below.
    const std::shared_ptr<Desktop> desktop = m_context.desktop;
    const BrowserChoice choice = m_context.prefs().browser;
    if (choice.kind() == BrowserChoice::Kind::existing) {
        const std::optional<BrowserApp> app = BrowserApp::named(choice.app());
        const std::optional<QString> program = app ? app->executable() : std::nullopt;
        if (program && desktop)
            desktop->startDetached(*program, QStringList(url));
        m_context.say(SetupTexts::signInThere());
        co_return;
    }

    if (!QFileInfo::exists(QDir(profileDir()).filePath(QStringLiteral("Local State"))))
        co_await createProfile();
    // Looked up after createProfile, whose failure does not end this method: it has shown its own
    // message by then. An engine returned here had an executable on PATH, which the dereference
    // below relies on.
    const std::optional<BrowserApp> engine = BrowserApp::profileEngine();
    if (!engine) {
        m_context.say(SetupTexts::installProfileEngine(), true);
        co_return;
    }
    if (desktop && desktop->startDetached(*engine->executable(), profileArguments(url)))
        m_context.say(SetupTexts::signInThenClose());
    else
        m_context.say(SetupTexts::couldNotOpenBrowser(SetupTexts::browserDidNotStart()), true);
}

QCoro::Task<std::optional<ClaudePost>> BrowserProfile::inCorvaneWindow(
    ClaudePost post, BrowserChoice choice, DriverClient& driver, std::shared_ptr<const Clock> clock)
{
    if (choice.kind() == BrowserChoice::Kind::existing)
        co_return post;
    try {
        const auto [pid, window] = co_await ProfileBrowserSession::openCorvaneWindow(driver, choice.name(), *clock);
        // ClaudeDriver::prompt names the own window only when both numbers are set, so they are
        // filled in together; with an exception neither reaches the caller.
        post.windowPid = pid;
        post.windowID = window;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    co_return post;
}

} // namespace corvane
