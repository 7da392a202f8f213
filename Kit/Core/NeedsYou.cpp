/*
 * Describes the problems put before the user: one constant table gives each kind its stored name,
 * texts and flags, and the free functions read it by kind. Items are built by the constructor, by
 * aboutClaude() or from JSON, and they keep only the kind, so headlines and advice are looked up
 * when shown and follow later edits of the table. Text matching on markers and phrases recognises
 * Claude troubles in stored details. The hold kind, interrupted, may also carry a second kind in
 * seen, which changes its advice and is read from JSON more leniently than the main kind.
 */
#include "Core/NeedsYou.h"

#include <QHashFunctions>
#include <QUuid>

namespace corvane {

namespace {

struct KindInfo {
    NeedsYou::Kind kind;
    // Written to saved items and compared exactly when they are read, so changing one makes stored
    // items of that kind fail to decode. Headline and advice can be reworded freely.
    const char16_t* raw;
    const char16_t* headline;
    const char16_t* advice;
    bool blocksSending;
    bool isSetup;
};

// Every user-facing text of the kinds lives here; claude.ai is where the user signs in to Claude. The texts speak of
// "this computer" and leave out the Mac's System Settings steps, which have no counterpart on this platform.
constexpr KindInfo kindTable[] = {
    { NeedsYou::Kind::captcha, u"captcha", u"A captcha appeared",
        u"Sending stopped. Solve it yourself in the browser, then press Send again. Corvane never solves captchas.",
        true, false },
    { NeedsYou::Kind::login, u"login", u"You're not signed in",
        u"Sending stopped. Sign in to this site in your browser, then press Check Sign-ins and Send again.", true,
        false },
    { NeedsYou::Kind::warning, u"warning", u"The site showed a warning",
        u"Sending stopped for the day to protect your account. Read the warning before posting again.", true, false },
    { NeedsYou::Kind::recipeBroken, u"recipeBroken", u"Post this one yourself",
        u"Corvane couldn't reply on this page. Copy the reply and post it yourself.", false, false },
    { NeedsYou::Kind::tooLong, u"tooLong", u"Reply is too long for this site",
        u"Shorten the reply, approve it again, and it will go in the next run.", false, false },
    { NeedsYou::Kind::notAllowed, u"notAllowed", u"That link isn't on an allowed site",
        u"Corvane only opens sites you switched on.", false, false },
    { NeedsYou::Kind::driver, u"driver", u"Corvane couldn't open your browser",
        u"Press Open Posting Settings to check which browser it posts from, then try again.", true, false },
    { NeedsYou::Kind::unknown, u"unknown", u"Check this one", u"It may already be posted. Open the thread to check.",
        false, false },
    { NeedsYou::Kind::interrupted, u"interrupted", u"Check if this one posted",
        u"Corvane stopped in the middle of posting this one (the app closed, or the computer slept, restarted or "
        u"lost power). Open the thread to see if it went up, then press It Posted or Post Again. It isn't retried "
        u"by itself, so it can't go up twice.",
        false, false },
    { NeedsYou::Kind::claude, u"claude", u"Claude needs you to sign in again",
        u"Your sites are fine: you're still signed in to them. The Claude sign-in that Corvane posts with ran out. "
        u"Corvane opens claude.ai for you: press Authorize and sending carries on by itself. Your "
        u"approvals are kept.",
        true, true },
    { NeedsYou::Kind::claudeSetup, u"claudeSetup", u"Set up Claude to start posting",
        u"Corvane posts your approved replies with Claude, on your own Claude plan. Claude isn't on this computer "
        u"yet. Press Set Up Claude: Corvane installs it (about a minute), opens claude.ai so you can sign "
        u"in, then sends your approved replies by itself. Your approvals are kept.",
        true, true },
    { NeedsYou::Kind::macAccess, u"macAccess", u"Allow Corvane to use your browser",
        u"To post the replies you approve, this computer must let Corvane click and type in your browser. Press "
        u"Allow Access, let Corvane use your browser, then come back. Your approvals are kept.",
        true, true },
};

// Indexes by enum value without a search or bounds check, so the rows of kindTable must stand in
// the order of NeedsYou::Kind. For example, driver has value 6 and reads row 6. A kind added to
// the enum without a row at the same position would give later kinds the wrong texts and flags, or
// read past the end.
const KindInfo& info(NeedsYou::Kind kind)
{
    return kindTable[static_cast<int>(kind)];
}

} // namespace

// The trailing space belongs to both markers: text that runs on directly after the bracket does
// not match.
const QString NeedsYou::claudeSignInMarker = QStringLiteral("[claude-sign-in] ");
const QString NeedsYou::claudeMissingMarker = QStringLiteral("[claude-missing] ");
const QString NeedsYou::claudeMissingDetail
    = QStringLiteral("Claude isn't installed on this computer yet, so nothing was posted. Your approvals are kept.");
const QString NeedsYou::claudeSignInDetail
    = QStringLiteral("The Claude sign-in on this computer ran out. Your Reddit and other site sign-ins are fine.");

// The table's pointers carry no length; fromUtf16 reads up to the terminating null of the literal.
QString rawValue(NeedsYou::Kind kind)
{
    return QString::fromUtf16(info(kind).raw);
}

// Matches the whole name, case included, so "Captcha" and an empty string both give nullopt.
// Callers decide what that means: decoding a kind throws, while seen is left absent.
std::optional<NeedsYou::Kind> needsYouKindFromRawValue(QStringView raw)
{
    for (const KindInfo& entry : kindTable) {
        if (raw == QStringView(entry.raw))
            return entry.kind;
    }
    return std::nullopt;
}

QString headline(NeedsYou::Kind kind)
{
    return QString::fromUtf16(info(kind).headline);
}

QString advice(NeedsYou::Kind kind)
{
    return QString::fromUtf16(info(kind).advice);
}

bool blocksSending(NeedsYou::Kind kind)
{
    return info(kind).blocksSending;
}

bool isSetup(NeedsYou::Kind kind)
{
    return info(kind).isSetup;
}

// The item starts unresolved and without seen, from the member defaults. The parameters share the
// members' names and are moved from here, so code added to the body would have to use this-> to
// reach the stored values.
NeedsYou::NeedsYou(Kind kind, std::optional<QString> leadID, std::optional<Site> site, std::optional<QString> url,
    QString detail, QDateTime at, std::optional<QString> screenshotPath)
    : id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , kind(kind)
    , leadID(std::move(leadID))
    , site(site)
    , url(std::move(url))
    , detail(std::move(detail))
    , screenshotPath(std::move(screenshotPath))
    , at(std::move(at))
{
}

// Both kinds it can produce are flagged in the table as blocking and as setup, so either one stops
// the whole run. With no lead on the item, resolving a lead does not close it.
NeedsYou NeedsYou::aboutClaude(ClaudeTrouble trouble, QString detail, QDateTime at)
{
    const Kind kind = trouble == ClaudeTrouble::missing ? Kind::claudeSetup : Kind::claude;
    return NeedsYou(kind, std::nullopt, std::nullopt, std::nullopt, std::move(detail), std::move(at));
}

bool NeedsYou::isClaudeMissing(const QString& text)
{
    return text.startsWith(claudeMissingMarker);
}

// The text is lowercased first, so every phrase compared here must be lowercase or it could never
// match. The marker counts only at the start, while the two phrases count anywhere in the text,
// which lets older wording without a marker be recognised.
bool NeedsYou::isClaudeSignIn(const QString& text)
{
    const QString lower = text.toLower();
    return lower.startsWith(u"[claude-sign-in] ") || lower.contains(u"claude code isn't signed in")
        || lower.contains(u"claude's saved code");
}

// An interrupted item with seen set gets its own text instead of the advice for seen: the captcha
// advice, for instance, says to press Send again, but this reply may already be up. An interrupted
// item without seen, or any other kind, gets the table's advice.
QString NeedsYou::whatToDo() const
{
    if (kind == Kind::interrupted && seen)
        return QStringLiteral("It may have gone up when the post button was pressed, just before this showed. Open "
                              "the thread to see if it went up, then press It Posted or Post Again. It isn't retried "
                              "by itself, so it can't go up twice.");
    return advice(kind);
}

// The full stop after the headline is added here, so headlines in the table carry none. Lines for
// site, thread, lead and screenshot appear only when the item has them, and the closing request
// keeps approval with the user.
QString NeedsYou::claudeBrief(const QString& appName) const
{
    QString brief = QStringLiteral("I use ") + appName
        + QStringLiteral(" to post replies I've approved. It stopped and needs help.\n\nWhat happened: ")
        + headline(kind) + QStringLiteral(".\nDetails: ") + detail;
    if (site)
        brief += QStringLiteral("\nSite: ") + label(*site);
    if (url)
        brief += QStringLiteral("\nThread: ") + *url;
    if (leadID)
        brief += QStringLiteral("\nLead id: ") + *leadID;
    if (screenshotPath)
        brief += QStringLiteral("\nScreenshot: ") + *screenshotPath;
    brief += QStringLiteral("\n\nPlease help me decide what to do. If the corvane-desktop MCP is connected, you can "
                            "call `status` and `proof` to look. Don't post anything and don't approve anything for "
                            "me: approvals happen only in the app, by me.");
    return brief;
}

// Throws instead of falling back to Kind::unknown, because unknown is a real kind with its own
// advice and would misstate the item.
NeedsYou::Kind JsonCoding<NeedsYou::Kind>::decode(const QJsonValue& json, const QString& path)
{
    const QString raw = JsonCoding<QString>::decode(json, path);
    if (const auto kind = needsYouKindFromRawValue(raw))
        return *kind;
    throw DecodingError(path, QStringLiteral("unknown kind \"%1\"").arg(raw));
}

// The keys must stay in step with toJson(). An unrecognised kind throws and yields no item, but
// seen is read as plain text first, so an unrecognised name there leaves it absent and cause()
// then returns the item's own kind.
NeedsYou NeedsYou::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    NeedsYou item;
    item.id = r.get<QString>(u"id");
    item.kind = r.get<Kind>(u"kind");
    item.leadID = r.optional<QString>(u"leadID");
    item.site = r.optional<Site>(u"site");
    item.url = r.optional<QString>(u"url");
    item.detail = r.get<QString>(u"detail");
    item.screenshotPath = r.optional<QString>(u"screenshotPath");
    item.at = r.get<QDateTime>(u"at");
    item.resolved = r.get<bool>(u"resolved");
    // A kind a later version knows and this one does not leaves the hold as it is.
    if (const std::optional<QString> seen = r.optional<QString>(u"seen"))
        item.seen = needsYouKindFromRawValue(*seen);
    return item;
}

QJsonValue NeedsYou::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("id"), id)
        .put(QStringLiteral("kind"), kind)
        .put(QStringLiteral("leadID"), leadID)
        .put(QStringLiteral("site"), site)
        .put(QStringLiteral("url"), url)
        .put(QStringLiteral("detail"), detail)
        .put(QStringLiteral("screenshotPath"), screenshotPath)
        .put(QStringLiteral("at"), at)
        .put(QStringLiteral("resolved"), resolved)
        .put(QStringLiteral("seen"), seen);
}

// Covers the same fields as the defaulted operator==, so equal items hash alike. An absent string
// hashes like an empty one, which costs at most a collision since equality still tells them apart.
// Kind values start at 0, so -1 for an absent seen matches no real kind.
size_t qHash(const NeedsYou& item, size_t seed)
{
    return qHashMulti(seed, item.id, static_cast<int>(item.kind), item.leadID.value_or(QString()),
        item.site ? static_cast<int>(*item.site) : -1, item.url.value_or(QString()), item.detail,
        item.screenshotPath.value_or(QString()), item.at, item.resolved, item.seen ? static_cast<int>(*item.seen) : -1);
}

} // namespace corvane
