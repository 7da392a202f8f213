#pragma once

#include "Browser/BrowserChoice.h"
#include "Browser/BrowserSession.h"
#include "Model/Ports/SiteSignIns.h"
#include "Sender/ClaudePost.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class Clock;
struct PostingContext;
class DriverClient;

// The application's own browser profile and the user's sign-ins to the sites: where the profile
// folder lies and how it is made, sending the user to a site's sign-in page in the posting
// browser, testing which enabled sites are signed in (kept in the preferences), and pointing a
// Claude Code post at the own profile's window. Main thread.
class BrowserProfile : public SiteSignIns {
public:
    // The own profile's name, also the default posting browser.
    static QString profileName();
    // "Corvane/CuaDriver/BrowserProfiles/Corvane" under the XDG data folder: the folder in which
    // the browser driver keeps that profile. "Local State" in it shows the profile was made.
    static QString profileDir();

    struct Hooks {
        // The browser-driver client, made on first need; throws when it cannot be made.
        std::function<DriverClient&()> ensureDriver;
        // A session on the given posting browser through the driver.
        std::function<std::unique_ptr<StartableBrowserSession>(DriverClient&, const BrowserChoice&)> makeSession;
    };

    BrowserProfile(const PostingContext& context, Hooks hooks);

    // Makes the own profile through the driver; reports by toast.
    QCoro::Task<void> createProfile();
    // Tests every enabled site in the posting browser and stores the answers with their time.
    QCoro::Task<void> checkSignIns() override;
    // Only http and https pages are opened.
    QCoro::Task<void> openToSignIn(QString url) override;

    // The post to hand to Claude Code for the posting browser: unchanged for an everyday browser,
    // with the own window's process and window for the own profile; none when that window can't
    // be opened.
    static QCoro::Task<std::optional<ClaudePost>> inCorvaneWindow(
        ClaudePost post, BrowserChoice choice, DriverClient& driver, std::shared_ptr<const Clock> clock);

private:
    const PostingContext& m_context;
    Hooks m_hooks;
};

} // namespace corvane
