// Onboarding and settings as the JSON of Claude's tools, the settings screen's requests beyond the
// preferences themselves, the Claude panel's messages, and navigation and appearance.
#include "Model/SettingsController.h"

#include "Core/Cancellation.h"
#include "Core/Characters.h"
#include "Core/Clock.h"
#include "Core/FileBox.h"
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "Core/Telemetry.h"
#include "Core/URLAppending.h"
#include "MCP/LocalMCPServer.h"
#include "MCP/ToolArguments.h"
#include "Model/AccountState.h"
#include "Model/Fetch.h"
#include "Model/ModelCore.h"
#include "Model/ModelStores.h"
#include "Model/ModelTexts.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/AssistantPort.h"
#include "Model/Ports/AutoPosting.h"
#include "Model/Ports/ClaudeMessage.h"
#include "Model/Ports/Desktop.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/Prefs.h"
#include "Model/ReviewState.h"
#include "Model/SecretWrite.h"
#include "Model/ServerAccess.h"

#include <QClipboard>
#include <QMimeData>
#include <QUuid>
#include <algorithm>

namespace corvane {

namespace {

const QString windowGeometryKey = QStringLiteral("cv.main-window");

// Two cuts of the same text: what the message box keeps of a message from Claude, and what the
// toast announcing it shows.
constexpr qsizetype claudeMessageLimit = 4000;
constexpr qsizetype claudeToastLimit = 90;

// The steps are tested in order and the first one still open is the answer, so a later text
// implies that the earlier steps are done or not yet known to be open.
QString nextStep(bool signedIn, bool refreshed, qsizetype products, const Prefs& prefs)
{
    if (!signedIn)
        return QStringLiteral(
            "Sign in: start_sign_in with method google, or ask the user to use the email form in the app.");
    // Before the first refresh an empty product list only means that nothing has been loaded.
    // Signed in with 0 products, no refresh and onboarding open, the answer is therefore
    // finish_onboarding, not add_product.
    if (refreshed && products == 0)
        return QStringLiteral(
            "Add the user's product: ask for its link, then add_product (the app then finds the first people).");
    if (!prefs.onboarded)
        return QStringLiteral("Call finish_onboarding.");
    // A non-empty map of sign-ins is enough here; the values in it are not looked at.
    if (!prefs.signedIn.isEmpty() || prefs.testMode || prefs.browserChosen)
        return QStringLiteral("Done. Use list_ready to review replies.");
    return QStringLiteral(
        "Done with setup. Review replies with list_ready; the first Send asks the user which browser to "
        "post from. Before sending, the user signs in to Reddit and X there (open_site_sign_in, then "
        "check_sign_ins).");
}

// One site's entry of "daily_limits".
JSON dailyLimit(const SiteLimit& limit, qint64 maximum)
{
    JSON entry;
    entry.insert(QStringLiteral("per_day"), limit.perDay);
    // The spacing is kept in seconds and told in minutes: 600 gives 10.
    entry.insert(QStringLiteral("min_minutes_apart"), limit.spacing / 60);
    entry.insert(QStringLiteral("max_per_day"), maximum);
    return entry;
}

// "corvane_profile" is the one special word; any other name must match an entry of chromiumApps
// exactly, capitals included. None leaves the refusal to the caller.
std::optional<BrowserChoice> browserNamed(const QString& name)
{
    if (name == u"corvane_profile")
        return BrowserChoice::corvaneProfile(QStringLiteral("Corvane"));
    if (BrowserChoice::chromiumApps().contains(name))
        return BrowserChoice::existing(name);
    return std::nullopt;
}

// The account fields the tool may change, with their keys.
const std::array<std::pair<const char16_t*, std::optional<QString> AccountSettings::*>, 3> accountFields{ {
    { u"sender_name", &AccountSettings::sender_name },
    { u"mailing_address", &AccountSettings::mailing_address },
    { u"reddit_username", &AccountSettings::reddit_username },
} };

// Built from the same list browserNamed checks, so the names offered are the names accepted.
QString browserRefusal()
{
    return QStringLiteral("browser must be corvane_profile or one of ")
        + BrowserChoice::chromiumApps().join(QStringLiteral(", "));
}

// The flag marks an error; the value is then a message to read instead of the settings.
std::pair<JSON, bool> toolResult(JSON value, bool isError)
{
    return { std::move(value), isError };
}

ClaudeMessage newMessage(QString from, QString text, QDateTime at, bool readByClaude)
{
    return ClaudeMessage{ QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), std::move(from),
        std::move(text), std::move(at), readByClaude };
}

} // namespace

// The core is held by reference and must outlive this object. startMCP must hold a function, since
// setMcpEnabled calls it without a check.
SettingsController::SettingsController(ModelCore& core, std::function<void()> startMCP, QObject* parent)
    : QObject(parent)
    , m_core(core)
    , m_startMCP(std::move(startMCP))
{
}

// The state is gathered from the preferences, the account and the review at each call. An unknown
// e-mail address is told as an empty text, so the key is present either way.
JSON SettingsController::onboardingJSON() const
{
    const Prefs& prefs = m_core.preferences().prefs();
    const bool signedIn = m_core.account().apiKey().has_value();
    JSON::Object sites;
    for (auto it = prefs.signedIn.begin(); it != prefs.signedIn.end(); ++it)
        sites.insert_or_assign(it.key(), JSON(it.value()));
    const qsizetype products = m_core.review().products().size();
    JSON status;
    status.insert(QStringLiteral("signed_in"), signedIn);
    status.insert(QStringLiteral("account"), m_core.account().email().value_or(QString()));
    status.insert(QStringLiteral("server"), m_core.server().baseURL().host());
    status.insert(QStringLiteral("browser"), prefs.browser.label());
    status.insert(QStringLiteral("browser_chosen"), prefs.browserChosen);
    status.insert(QStringLiteral("site_sign_ins"), JSON(std::move(sites)));
    status.insert(QStringLiteral("products"), products);
    // Needs the key as well as the preference: after a sign-out this is false again although
    // onboarded stays set.
    status.insert(QStringLiteral("finished"), signedIn && prefs.onboarded);
    status.insert(
        QStringLiteral("next_step"), nextStep(signedIn, m_core.review().lastRefresh().has_value(), products, prefs));
    return status;
}

// Neither the sign-in nor the products are checked here; onboardingJSON still asks for a key
// before it reports the setup as finished.
void SettingsController::finishOnboarding()
{
    m_core.preferences().updatePrefs([](Prefs& prefs) { prefs.onboarded = true; });
    m_core.navigation().setScreen(Screen::review);
    m_core.services().telemetry->capture(QStringLiteral("onboarding_finished"));
}

// Joins two sources: the preferences of this computer and the account settings the review last
// received. The result of applySettings is this same object, so a caller sees the values in force
// after its change.
JSON SettingsController::settingsJSON() const
{
    const Prefs& prefs = m_core.preferences().prefs();
    JSON::Array enabled;
    for (const Site site : prefs.enabledSites)
        enabled.emplace_back(id(site));
    JSON limits;
    // Every site is listed, switched off or not. The maximum told is the one applyLocalSettings
    // clamps to, with the same 10 for a site that hardMax does not list; change both together.
    for (const Site site : allSites)
        limits.insert(id(site), dailyLimit(prefs.limits.limit(site), SiteLimit::hardMax().value(site, 10)));
    const std::optional<AccountSettings>& account = m_core.review().settings();
    // Gives an empty text both when no account settings have been loaded and when the field itself
    // is unset.
    const auto field = [&account](std::optional<QString> AccountSettings::*member) {
        return account ? ((*account).*member).value_or(QString()) : QString();
    };
    JSON settings;
    settings.insert(QStringLiteral("browser"), prefs.browser.label());
    settings.insert(QStringLiteral("auto_post"), prefs.autoPost);
    settings.insert(QStringLiteral("enabled_sites"), JSON(std::move(enabled)));
    settings.insert(QStringLiteral("daily_limits"), std::move(limits));
    settings.insert(QStringLiteral("server"), m_core.server().baseURL().host());
    settings.insert(QStringLiteral("test_mode"), prefs.testMode);
    settings.insert(QStringLiteral("sender_name"), field(&AccountSettings::sender_name));
    settings.insert(QStringLiteral("mailing_address"), field(&AccountSettings::mailing_address));
    settings.insert(QStringLiteral("reddit_username"), field(&AccountSettings::reddit_username));
    return settings;
}

// Applies the arguments that need no server, in the order limits, sites, automatic posting,
// browser. Each part takes effect as it is reached, and a key that is absent leaves its setting
// alone. A returned text is a refusal: it ends the call there, with the parts before it already
// applied. None means that nothing was refused.
std::optional<QString> SettingsController::applyLocalSettings(const JSON& args)
{
    if (const JSON::Object* limits = args[u"daily_limits"].objectValue()) {
        for (const auto& [key, value] : *limits) {
            const std::optional<Site> site = siteFromRawValue(key);
            // A cap beyond every 64-bit whole number reads as none, as a word does.
            const std::optional<qint64> asked = value.integer();
            // An unknown site or an unreadable cap is passed over, and the other entries still
            // count.
            if (!site || !asked)
                continue;
            // With a maximum of 10, a request for 25 becomes 10 and one for -3 becomes 0.
            const qint64 perDay = std::clamp<qint64>(*asked, 0, SiteLimit::hardMax().value(*site, 10));
            m_core.preferences().updatePrefs([&](Prefs& prefs) {
                // A site without an entry gets its full default first. The operator[] below would
                // otherwise create a blank one, and the spacing would be lost along with it.
                if (!prefs.limits.sites.contains(*site))
                    prefs.limits.sites.insert(*site, Limits::defaults().limit(*site));
                prefs.limits.sites[*site].perDay = perDay;
            });
        }
    }
    // The array replaces the whole list and adds nothing to the old one, so an empty array leaves
    // no site enabled. Names that match no site are dropped.
    if (const JSON::Array* names = args[u"enabled_sites"].arrayValue()) {
        QList<Site> enabled;
        for (const JSON& name : *names) {
            if (name.kind() != JSON::Kind::String)
                continue;
            if (const std::optional<Site> site = siteFromRawValue(*name.string()))
                enabled.append(*site);
        }
        m_core.preferences().updatePrefs([&enabled](Prefs& prefs) { prefs.enabledSites = enabled; });
    }
    const JSON& autoPost = args[u"auto_post"];
    // None covers a missing value as well as an unreadable one. Only an unreadable text is refused
    // below; a missing value or another kind leaves the setting as it is.
    const std::optional<bool> on = ToolArguments::flag(autoPost);
    // Read as any other text is, a word such as "on" would turn automatic posting off.
    if (!on && autoPost.kind() == JSON::Kind::String)
        return ModelTexts::autoPostValues();
    // Goes through the posting port, not straight to the preferences; without that port the
    // request has no effect here.
    if (AutoPosting* autoPosting = m_core.services().posting.autoPosting.get(); on && autoPosting)
        autoPosting->setAutoPost(*on);
    if (const std::optional<QString> browser = args[u"browser"].string()) {
        const std::optional<BrowserChoice> choice = browserNamed(*browser);
        if (!choice)
            return browserRefusal();
        m_core.preferences().updatePrefs([&choice](Prefs& prefs) { prefs.browser = *choice; });
    }
    return std::nullopt;
}

// Applies the local part first, then sends the account fields to the server if at least one was
// named. The arguments are taken by value because the coroutine may outlast the caller's copy. A
// local refusal ends it before any request goes out.
QCoro::Task<std::pair<JSON, bool>> SettingsController::applySettings(JSON args)
{
    const StillCurrent here = m_core.stillHere();
    if (const std::optional<QString> refusal = applyLocalSettings(args))
        co_return toolResult(JSON(*refusal), true);

    bool asked = false;
    // The request carries the whole object, so it starts from the settings already known and the
    // fields not named keep their values.
    AccountSettings changed = m_core.review().settings().value_or(AccountSettings());
    for (const auto& [key, member] : accountFields) {
        const JSON* value = args.member(key);
        if (!value)
            continue;
        // A key that is present counts even when its value is not text; the field then goes out
        // unchanged.
        asked = true;
        if (const std::optional<QString> text = value->string())
            changed.*member = *text;
    }
    if (!asked)
        co_return toolResult(settingsJSON(), false);

    // Separate from `here`: that one tells whether the model may still be used, this one whether
    // the account is the one the request was made for.
    const StillCurrent still = m_core.sameAccount();
    std::optional<AccountSettings> stored;
    std::exception_ptr failure;
    try {
        stored = co_await m_core.server().api()->updateSettings(changed);
    } catch (...) {
        // A throw leaves `stored` empty, and the exception kept here becomes the text of the error
        // result.
        failure = std::current_exception();
    }
    if (!stored)
        co_return toolResult(JSON(describe(failure)), true);
    // Tested before m_core is used again after the wait; the error result above needs no member.
    if (!here)
        co_return toolResult(JSON(CancelledError().errorDescription()), true);
    // An answer for one account must not replace the settings of another that signed in during the
    // wait.
    if (still)
        m_core.review().setSettings(stored);
    co_return toolResult(settingsJSON(), false);
}

// Blank text is dropped. The message starts as unread by Claude, which is what lets
// takeUnreadForClaude hand it over.
void SettingsController::sendToClaude(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    const ClaudeMessage message = newMessage(QStringLiteral("you"), trimmed, m_core.services().clock->now(), false);
    m_core.stores().claudeBox().update([&message](QList<ClaudeMessage>& messages) { messages.append(message); });
    // Bumped after the box has changed, so whoever reads the messages on the new version finds
    // this one.
    m_core.notices().bumpMessagesVersion();
    m_core.services().telemetry->capture(QStringLiteral("claude_message_sent"));
}

// Claude's own message is stored as already read by Claude. A text of 5000 characters is kept as
// its first 4000, and the toast, shown only while the panel is closed, has the first 90 after its
// prefix.
void SettingsController::postFromClaude(const QString& text)
{
    const ClaudeMessage message = newMessage(
        QStringLiteral("claude"), firstCharacters(text, claudeMessageLimit), m_core.services().clock->now(), true);
    m_core.stores().claudeBox().update([&message](QList<ClaudeMessage>& messages) { messages.append(message); });
    m_core.notices().bumpMessagesVersion();
    if (!m_core.navigation().showClaudePanel())
        m_core.notices().say(QStringLiteral("Claude: ") + firstCharacters(text, claudeToastLimit));
}

QList<ClaudeMessage> SettingsController::claudeMessages() const
{
    return m_core.stores().claudeBox().value();
}

// Collects and marks in the same update, so a message is handed over once: a second call with
// nothing new from the user gives an empty list.
QList<ClaudeMessage> SettingsController::takeUnreadForClaude()
{
    QList<ClaudeMessage> unread;
    m_core.stores().claudeBox().update([&unread](QList<ClaudeMessage>& messages) {
        for (ClaudeMessage& message : messages) {
            if (message.from != u"you")
                continue;
            // Copied before it is marked, so the returned copies still say unread while the stored
            // ones say read.
            if (!message.readByClaude)
                unread.append(message);
            message.readByClaude = true;
        }
    });
    m_core.notices().bumpMessagesVersion();
    return unread;
}

bool SettingsController::openClaudeCode(const std::optional<QString>& prompt)
{
    return m_core.services().assistant && m_core.services().assistant->openClaudeCode(prompt);
}

// Goes by time, not by readByClaude, which tracks the other direction. A message stamped exactly
// at the last look counts as seen; one a millisecond later counts as unread.
int SettingsController::unreadFromClaude() const
{
    const QDateTime seen = m_core.notices().lastSeenClaude();
    int count = 0;
    for (const ClaudeMessage& message : m_core.stores().claudeBox().value())
        if (message.from == u"claude" && message.at > seen)
            ++count;
    return count;
}

// The preference is written first in both directions; then the server is started, or stopped and
// let go. Switching off with no server running changes the preference alone.
void SettingsController::setMcpEnabled(bool on)
{
    m_core.preferences().updatePrefs([on](Prefs& prefs) { prefs.mcpEnabled = on; });
    if (on) {
        m_startMCP();
        return;
    }
    // The last start's error stays: only a start that works clears it.
    if (const std::shared_ptr<LocalMCPServer> server = m_core.stores().mcpServer()) {
        // The local pointer keeps the server alive until it has stopped and the stores have
        // dropped theirs.
        server->stop();
        m_core.stores().setMcpServer(nullptr);
    }
}

// Puts the command that connects Claude Code to the local server on the clipboard, making the
// token first when there is none. It may wait twice on the Secret Service, and after each wait
// `still` is tested before m_core is touched again. The keychain pointer is a copy, so it stays
// valid through both waits.
QCoro::Task<void> SettingsController::copyClaudeCodeCommand()
{
    const StillCurrent still = m_core.stillHere();
    const std::shared_ptr<Keychain> keychain = m_core.services().keychain;
    // The steps below may wait; until they are done a paste gives nothing, instead of an older
    // line taken for the new command.
    if (m_core.services().clipboard)
        m_core.services().clipboard->clear();
    // The token the server answers to may still be on its way from the Secret Service; a token
    // made before it arrives would replace it.
    if (!keychain->isLoaded())
        co_await keychain->flush();
    if (!still)
        co_return;

    // The running server's own port; without one, the port a start would use.
    const quint16 port
        = m_core.stores().mcpServer() ? m_core.stores().mcpServer()->port() : m_core.preferences().prefs().mcpPort;
    // Read only once the keychain has loaded, so none here means that no token is held, not that
    // it is late.
    std::optional<QString> token = keychain->get(mcpTokenAccount());
    bool kept = true;
    if (!token) {
        // The server reads its token from the keychain at every request, so it holds this one
        // from now on.
        token = Keychain::randomToken(32);
        // When this gives false the token still holds in memory, so the command works for this
        // run. It is therefore copied all the same, and the notice at the end says that it was not
        // saved.
        kept = co_await storeSecret(keychain, token, mcpTokenAccount());
        if (!still)
            co_return;
        // Done only for a token made just now; with one already in the keychain the workspace is
        // left alone.
        if (m_core.services().assistant)
            m_core.services().assistant->prepareWorkspace(port, *token);
    }

    if (m_core.services().clipboard) {
        // Not freed here: the clipboard takes ownership in setMimeData.
        auto* data = new QMimeData;
        data->setText(LocalMCPServer::claudeCodeCommand(port, *token));
        // Clipboard managers that honour the hint keep the line out of their history.
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        m_core.services().clipboard->setMimeData(data);
    }
    if (!kept)
        m_core.notices().say(ModelTexts::mcpTokenNotSaved(), true, false);
}

// No tab leaves the current tab as it is, whereas no focus clears an earlier one. Both are set
// before the screen changes, so the settings appear with the right tab and focus already in place.
void SettingsController::openSettings(std::optional<SettingsTab> tab, std::optional<QString> focus)
{
    if (tab)
        m_core.navigation().setSettingsTab(*tab);
    m_core.navigation().setSettingsFocus(focus);
    if (focus) {
        // Only the key this request set is cleared: a newer request keeps its own.
        m_core.delayed(std::chrono::seconds(3), [this, key = *focus] {
            if (m_core.navigation().settingsFocus() == key)
                m_core.navigation().setSettingsFocus(std::nullopt);
        });
    }
    m_core.navigation().setScreen(Screen::settings);
    if (m_core.services().desktop)
        m_core.services().desktop->bringToFront();
}

// Without a desktop there is nothing to apply to. The CVAppearance setting wins over the
// preference when present: "dark" gives dark and every other value gives light.
void SettingsController::applyAppearance()
{
    if (!m_core.services().desktop)
        return;
    if (const std::optional<QString> forced = m_core.services().settings->string(QStringLiteral("CVAppearance"))) {
        m_core.services().desktop->setAppearance(*forced == u"dark" ? Appearance::dark : Appearance::light);
        return;
    }
    m_core.services().desktop->setAppearance(m_core.preferences().prefs().appearance);
}

// Undoes the encoding of saveWindowGeometry. With nothing stored the result is an empty array,
// which the caller must take as no saved geometry.
QByteArray SettingsController::windowGeometry() const
{
    return QByteArray::fromBase64(m_core.services().settings->string(windowGeometryKey).value_or(QString()).toLatin1());
}

void SettingsController::saveWindowGeometry(const QByteArray& geometry)
{
    // The geometry is raw bytes while the setting is text; Base64 is plain ASCII, so the trip
    // through Latin-1 loses nothing.
    m_core.services().settings->setValue(windowGeometryKey, QString::fromLatin1(geometry.toBase64()));
}

bool SettingsController::onboardingForced() const
{
    // An absent setting reads as not forced.
    return m_core.services().settings->boolean(QStringLiteral("CVShowOnboarding")).value_or(false);
}

void SettingsController::dismissStoreNotice()
{
    m_core.stores().dismissStoreNotice();
}

void SettingsController::showScreen(Screen screen)
{
    m_core.navigation().setScreen(screen);
}

void SettingsController::showSettingsTab(SettingsTab tab)
{
    m_core.navigation().setSettingsTab(tab);
}

void SettingsController::openKeys()
{
    m_core.navigation().setShowKeys(true);
}

void SettingsController::closeKeys()
{
    m_core.navigation().setShowKeys(false);
}

void SettingsController::toggleClaudePanel()
{
    NavigationState& navigation = m_core.navigation();
    navigation.setShowClaudePanel(!navigation.showClaudePanel());
}

void SettingsController::openTutorial()
{
    m_core.navigation().setShowTutorial(true);
}

// Only hides the tutorial; markTutorialSeen is what records that the card is done with.
void SettingsController::closeTutorial()
{
    m_core.navigation().setShowTutorial(false);
}

// Marks the card as done and takes it away as well, while markTutorialSeen only does the marking.
void SettingsController::declineTutorialCard()
{
    m_core.navigation().setTutorialCardDone(true);
    m_core.navigation().setTutorialCard(false);
}

void SettingsController::markTutorialSeen()
{
    m_core.navigation().setTutorialCardDone(true);
}

// Moves the moment unreadFromClaude compares with, so messages stamped up to now stop counting.
// The stored messages themselves are not changed.
void SettingsController::markClaudeSeen()
{
    m_core.notices().setLastSeenClaude(m_core.services().clock->now());
}

void SettingsController::dismissToast()
{
    m_core.notices().setToast(std::nullopt);
}

// The result and the queue of the last run go together, so no list is left behind without its
// result.
void SettingsController::dismissRunEnd()
{
    m_core.posting().setLastRunEnd(std::nullopt);
    m_core.posting().setRunQueue({});
}

// Also dismisses the result, so it is not still waiting when the user comes back from the Sent
// screen.
void SettingsController::seeRunInSent()
{
    showScreen(Screen::sent);
    dismissRunEnd();
}

void SettingsController::dismissInterruptedNote()
{
    m_core.posting().setInterruptedNote(std::nullopt);
}

void SettingsController::closeHandCommand()
{
    m_core.posting().setHandCommand(std::nullopt);
}

// Puts the question away without an answer: no browser is chosen here and no preference is
// written.
void SettingsController::closeBrowserQuestion()
{
    m_core.posting().setShowBrowserQuestion(false);
}

// Likewise only hides the terms; this method records no acceptance.
void SettingsController::closePostingTerms()
{
    m_core.posting().setShowPostingTerms(false);
}

} // namespace corvane
