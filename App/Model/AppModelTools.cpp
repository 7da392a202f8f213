// Onboarding and settings as the JSON of Claude's tools, and the Claude panel's messages.
#include "Core/Cancellation.h"
#include "Core/Characters.h"
#include "Model/AppModel.h"
#include "Model/Fetch.h"
#include "Model/Ports/AssistantPort.h"
#include "Model/Ports/PostingPort.h"

#include <QPointer>
#include <QUuid>

namespace corvane {

namespace {

// Turns onboarding and settings into JSON for Claude's tools, applies the changes those tools ask
// for, and keeps the messages between the user and Claude. A settings change goes first to the
// local preferences, then to the browser choice, and last to the account fields, which need a
// request to the server; the reply is the resulting settings or an error text. Messages in both
// directions share m_claudeBox, and each change to it is followed by bumpMessagesVersion. The
// user's messages carry a read mark, while Claude's are counted as unread by their time.
constexpr qsizetype claudeMessageLimit = 4000;
constexpr qsizetype claudeToastLimit = 90;

// Returns the first step still open, so the order of the checks is the order of the setup.
QString nextStep(bool signedIn, bool refreshed, qsizetype products, const Prefs& prefs)
{
    if (!signedIn)
        return QStringLiteral(
            "Sign in: start_sign_in with method google, or ask the user to use the email form in the app.");
    // Zero products means something only after a refresh. Before one, the list is empty because
    // nothing has been loaded.
    if (refreshed && products == 0)
        return QStringLiteral(
            "Add the user's product: ask for its link, then add_product (the app then finds the first people).");
    if (!prefs.onboarded)
        return QStringLiteral("Call finish_onboarding.");
    // Any one of the three is enough to leave out the advice about choosing a browser and signing
    // in to the sites.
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
    // The spacing is divided by 60 to give minutes: 600 becomes 10.
    JSON entry;
    entry.insert(QStringLiteral("per_day"), limit.perDay);
    entry.insert(QStringLiteral("min_minutes_apart"), limit.spacing / 60);
    entry.insert(QStringLiteral("max_per_day"), maximum);
    return entry;
}

// Takes corvane_profile or a name exactly as chromiumApps lists it. Anything else gives no choice,
// which applySettings turns into an error that lists the valid names.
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

std::pair<JSON, bool> toolResult(JSON value, bool isError)
{
    // The second half tells the caller whether the first is an error text or a proper result.
    return { std::move(value), isError };
}

ClaudeMessage newMessage(QString from, QString text, QDateTime at, bool readByClaude)
{
    return ClaudeMessage{ QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), std::move(from),
        std::move(text), std::move(at), readByClaude };
}

} // namespace

JSON AppModel::onboardingJSON() const
{
    const bool signedIn = m_account->apiKey().has_value();
    JSON::Object sites;
    for (auto it = prefs().signedIn.begin(); it != prefs().signedIn.end(); ++it)
        sites.insert_or_assign(it.key(), JSON(it.value()));
    const qsizetype products = m_review->products().size();
    JSON status;
    status.insert(QStringLiteral("signed_in"), signedIn);
    status.insert(QStringLiteral("account"), m_account->email().value_or(QString()));
    status.insert(QStringLiteral("server"), baseURL().host());
    status.insert(QStringLiteral("browser"), prefs().browser.label());
    status.insert(QStringLiteral("browser_chosen"), prefs().browserChosen);
    status.insert(QStringLiteral("site_sign_ins"), JSON(std::move(sites)));
    status.insert(QStringLiteral("products"), products);
    // The onboarded mark outlives a sign-out, so it counts only together with a key.
    status.insert(QStringLiteral("finished"), signedIn && prefs().onboarded);
    // clearAccountData empties lastRefresh, so after a switch of account the empty product list
    // isn't taken for a user without products.
    status.insert(
        QStringLiteral("next_step"), nextStep(signedIn, m_review->lastRefresh().has_value(), products, prefs()));
    return status;
}

void AppModel::finishOnboarding()
{
    updatePrefs([](Prefs& prefs) { prefs.onboarded = true; });
    m_navigation->setScreen(Screen::review);
    track(QStringLiteral("onboarding_finished"));
}

JSON AppModel::settingsJSON() const
{
    JSON::Array enabled;
    for (const Site site : prefs().enabledSites)
        enabled.emplace_back(id(site));
    JSON limits;
    // Lists every site, enabled or not. A site without an entry in hardMax gets 10 as its maximum.
    for (const Site site : allSites)
        limits.insert(id(site), dailyLimit(prefs().limits.limit(site), SiteLimit::hardMax().value(site, 10)));
    const std::optional<AccountSettings>& account = m_review->settings();
    // Gives an empty text both when the account settings haven't been loaded and when the field
    // itself is unset.
    const auto field = [&account](std::optional<QString> AccountSettings::*member) {
        return account ? ((*account).*member).value_or(QString()) : QString();
    };
    JSON settings;
    settings.insert(QStringLiteral("browser"), prefs().browser.label());
    settings.insert(QStringLiteral("auto_post"), prefs().autoPost);
    settings.insert(QStringLiteral("enabled_sites"), JSON(std::move(enabled)));
    settings.insert(QStringLiteral("daily_limits"), std::move(limits));
    settings.insert(QStringLiteral("server"), baseURL().host());
    settings.insert(QStringLiteral("test_mode"), prefs().testMode);
    settings.insert(QStringLiteral("sender_name"), field(&AccountSettings::sender_name));
    settings.insert(QStringLiteral("mailing_address"), field(&AccountSettings::mailing_address));
    settings.insert(QStringLiteral("reddit_username"), field(&AccountSettings::reddit_username));
    return settings;
}

void AppModel::applyLocalSettings(const JSON& args)
{
    if (const JSON::Object* limits = args[u"daily_limits"].objectValue()) {
        for (const auto& [key, value] : *limits) {
            const std::optional<Site> site = siteFromRawValue(key);
            const std::optional<qint64> wanted = value.integer();
            // An unknown site or a value that isn't a whole number is passed over, and the other
            // entries still apply.
            if (!site || !wanted)
                continue;
            // No cap above the site's own maximum, whatever was asked.
            const qint64 perDay = std::clamp<qint64>(*wanted, 0, SiteLimit::hardMax().value(*site, 10));
            updatePrefs([&](Prefs& prefs) {
                // A site without limits of its own first gets the full defaults. Otherwise the
                // subscript below would create a blank entry, and the default spacing would be
                // lost when only perDay is set.
                if (!prefs.limits.sites.contains(*site))
                    prefs.limits.sites.insert(*site, Limits::defaults().limit(*site));
                prefs.limits.sites[*site].perDay = perDay;
            });
        }
    }
    if (const JSON::Array* sites = args[u"enabled_sites"].arrayValue()) {
        // The new list replaces the old one entirely. Unknown names and elements that aren't text
        // are dropped, so an empty array leaves no site enabled.
        QList<Site> enabled;
        for (const JSON& element : *sites)
            if (element.kind() == JSON::Kind::String)
                if (const std::optional<Site> site = siteFromRawValue(*element.string()))
                    enabled.append(*site);
        updatePrefs([&enabled](Prefs& prefs) { prefs.enabledSites = enabled; });
    }
    // Goes through the posting port and not straight to the preferences; without the port the
    // request has no effect.
    if (const std::optional<bool> autoPost = args[u"auto_post"].boolean(); autoPost && m_services.posting)
        m_services.posting->setAutoPost(*autoPost);
}

QCoro::Task<std::pair<JSON, bool>> AppModel::applySettings(JSON args)
{
    const QPointer<AppModel> self(this);
    // Applied before the browser is checked, so limits and sites stay changed even when the call
    // then ends with an error about the browser.
    applyLocalSettings(args);
    if (const JSON& browser = args[u"browser"]; browser.kind() == JSON::Kind::String) {
        const std::optional<BrowserChoice> choice = browserNamed(*browser.string());
        if (!choice)
            co_return toolResult(JSON(QStringLiteral("browser must be corvane_profile or one of ")
                                     + BrowserChoice::chromiumApps().join(QStringLiteral(", "))),
                true);
        updatePrefs([&choice](Prefs& prefs) { prefs.browser = *choice; });
    }

    bool asked = false;
    // A copy of the loaded settings, so the fields the tool didn't name go to the server with the
    // values they had.
    AccountSettings changed = m_review->settings().value_or(AccountSettings());
    for (const auto& [key, member] : accountFields) {
        const JSON* value = args.member(key);
        if (!value)
            continue;
        // Being present is enough to count as asked. A value that isn't text changes nothing, but
        // the request is still made.
        asked = true;
        if (const std::optional<QString> text = value->string())
            changed.*member = *text;
    }
    // Purely local changes are answered at once, without a request.
    if (!asked)
        co_return toolResult(settingsJSON(), false);

    const quint64 generation = m_generation;
    std::optional<AccountSettings> stored;
    std::exception_ptr failure;
    try {
        stored = co_await api()->updateSettings(changed);
    } catch (...) {
        failure = std::current_exception();
    }
    // Uses only local values, so it can come before the check that the model still exists.
    if (!stored)
        co_return toolResult(JSON(describe(failure)), true);
    if (!self)
        co_return toolResult(JSON(CancelledError().errorDescription()), true);
    // If the account was left or switched during the request, the reply belongs to the old one and
    // must not replace the new one's settings.
    if (generation == m_generation)
        m_review->setSettings(stored);
    co_return toolResult(settingsJSON(), false);
}

void AppModel::sendToClaude(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // Marked as unread, which is what makes takeUnreadForClaude pick it up.
    const ClaudeMessage message = newMessage(QStringLiteral("you"), trimmed, now(), false);
    m_claudeBox->update([&message](QList<ClaudeMessage>& messages) { messages.append(message); });
    m_notices->bumpMessagesVersion();
    track(QStringLiteral("claude_message_sent"));
}

void AppModel::postFromClaude(const QString& text)
{
    // Cut to 4000 characters, and marked as read because Claude wrote it.
    const ClaudeMessage message
        = newMessage(QStringLiteral("claude"), firstCharacters(text, claudeMessageLimit), now(), true);
    m_claudeBox->update([&message](QList<ClaudeMessage>& messages) { messages.append(message); });
    m_notices->bumpMessagesVersion();
    // With the panel closed, the user gets a short notice with the first 90 characters; the stored
    // message keeps its longer text.
    if (!m_navigation->showClaudePanel())
        say(QStringLiteral("Claude: ") + firstCharacters(text, claudeToastLimit));
}

QList<ClaudeMessage> AppModel::takeUnreadForClaude()
{
    QList<ClaudeMessage> unread;
    // Collecting and marking happen within one update, so a message is handed over once: a second
    // call right after this one returns an empty list.
    m_claudeBox->update([&unread](QList<ClaudeMessage>& messages) {
        for (ClaudeMessage& message : messages) {
            if (message.from != u"you")
                continue;
            // Copied before the mark is set, so the returned messages still say unread.
            if (!message.readByClaude)
                unread.append(message);
            message.readByClaude = true;
        }
    });
    m_notices->bumpMessagesVersion();
    return unread;
}

bool AppModel::openClaudeCode(const std::optional<QString>& prompt)
{
    // False when there is no assistant, so the caller can tell that nothing was opened.
    return m_services.assistant && m_services.assistant->openClaudeCode(prompt);
}

int AppModel::unreadFromClaude() const
{
    // Goes by the time the user last looked, not by readByClaude, which tracks the other
    // direction. A message from exactly that moment counts as seen.
    const QDateTime seen = m_notices->lastSeenClaude();
    int count = 0;
    for (const ClaudeMessage& message : m_claudeBox->value())
        if (message.from == u"claude" && message.at > seen)
            ++count;
    return count;
}

} // namespace corvane
