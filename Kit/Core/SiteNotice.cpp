/*
 * Turns the message a site showed into a notice that says what happened, why, and what to do.
 * `explain` lowers the message, tries the rules of that site in order, then the phrases common to
 * all sites, and gives nothing when neither fits. The rules are plain data, so a new case is
 * usually one more entry in the right place rather than new code. The rest carries notices to and
 * from JSON, with the severity written by name through one small table that serves both
 * directions.
 */
#include "Core/SiteNotice.h"

#include "Core/Characters.h"

#include <QList>
#include <QStringList>
#include <array>

namespace corvane {

namespace {

// `rawValue` uses the severity's number as the index here, so the entries must stand in the order
// of the enum's values. The names are what JSON holds; renaming one makes notices saved under the
// old name fail to decode.
constexpr std::array<std::pair<SiteNotice::Severity, const char*>, 3> severityRawValues{ {
    { SiteNotice::Severity::info, "info" },
    { SiteNotice::Severity::slowDown, "slowDown" },
    { SiteNotice::Severity::stop, "stop" },
} };

// One explanation: it applies when every phrase list has at least one phrase inside the
// lower-cased message. In `todo`, %1 stands for the pace wording.
struct Rule {
    Site site;
    QList<QStringList> lists;
    SiteNotice::Severity severity;
    QString title;
    QString why;
    QString todo;
};

// Per site, in the order tested; the first match wins.
const QList<Rule>& siteRules()
{
    using S = SiteNotice::Severity;
    // Phrases must be lower case, as they are looked for in the lowered message. Order matters
    // within a site: a Reddit message with both "please wait" and "karma" is taken by the timer
    // rule, never reaching the karma one. The karma rule has two lists so that a vague word needs
    // company: "This page requires a login" meets "requires" but nothing in the second list, while
    // "This community requires more karma" meets both. "karma" stands in both lists and is enough
    // alone. Hacker News and YouTube have no rules here and rely on the common phrases.
    static const QList<Rule> rules{
        { Site::reddit,
            { { QStringLiteral("rate limit"), QStringLiteral("doing that too much"),
                QStringLiteral("posting too often"), QStringLiteral("posted too much"),
                QStringLiteral("please wait") } },
            S::slowDown, QStringLiteral("Reddit is spacing out your comments"),
            QStringLiteral(
                "Reddit gives every account its own timer between comments. New accounts, and accounts with "
                "little karma in a community, wait a few minutes between comments. It's normal and not a ban. "
                "The timer gets shorter as people upvote your comments."),
            QStringLiteral(
                "Nothing to do. Corvane now posts %1 and retries this reply by itself. To speed things up over "
                "time, comment normally in your communities now and then (no links) and keep replies "
                "genuinely useful.") },
        { Site::reddit,
            { { QStringLiteral("karma"), QStringLiteral("account is too new"), QStringLiteral("account age"),
                  QStringLiteral("minimum account"), QStringLiteral("requires") },
                { QStringLiteral("community"), QStringLiteral("subreddit"), QStringLiteral("karma"),
                    QStringLiteral("account") } },
            S::info, QStringLiteral("This subreddit needs an older account or more karma"),
            QStringLiteral(
                "Many subreddits only accept comments from accounts above a certain age or karma, to keep out "
                "spam. Yours doesn't meet this one's bar yet."),
            QStringLiteral("Skip this subreddit for now, or build karma first by commenting in bigger, friendlier "
                           "communities. Corvane won't retry here.") },
        { Site::reddit,
            { { QStringLiteral("removed by reddit"), QStringLiteral("reddit's filters"), QStringLiteral("spam filter"),
                QStringLiteral("filtered"), QStringLiteral("removed by the moderators"),
                QStringLiteral("removed by moderator") } },
            S::slowDown, QStringLiteral("Reddit or the moderators removed a comment"),
            QStringLiteral("Reddit's filters and moderators remove comments that look promotional, especially from new "
                           "accounts, with links, or with similar text in several subreddits."),
            QStringLiteral("Read that subreddit's rules. Mention your product in fewer replies, leave links out, and "
                           "make each reply specific to the post.") },
        { Site::reddit,
            { { QStringLiteral("suspended"), QStringLiteral("banned"), QStringLiteral("locked"),
                QStringLiteral("restricted") } },
            S::stop, QStringLiteral("Reddit restricted your account"),
            QStringLiteral(
                "Reddit limits or suspends accounts it thinks broke its rules, often for promotion or posting "
                "a lot from a new account."),
            QStringLiteral("Posting is stopped. Open Reddit and read the message from Reddit. If you think it's a "
                           "mistake, appeal at reddit.com/appeals. Don't post from this account until it's cleared.") },
        { Site::x,
            { { QStringLiteral("daily limit"), QStringLiteral("over the limit"), QStringLiteral("rate limit"),
                QStringLiteral("too many") } },
            S::slowDown, QStringLiteral("X paused your replies for a while"),
            QStringLiteral("X caps how many posts and replies an account can make, and new accounts get lower caps."),
            QStringLiteral(
                "Nothing to do. Corvane waits and tries again later. Replies count toward the cap, so fewer, "
                "better replies go further.") },
        { Site::x,
            { { QStringLiteral("automated"), QStringLiteral("unusual activity"),
                QStringLiteral("temporarily restricted"), QStringLiteral("locked"), QStringLiteral("suspended") } },
            S::stop, QStringLiteral("X thinks the account activity looks automated"),
            QStringLiteral("X restricts accounts that reply fast, repeat similar text, or post links in many replies, "
                           "especially new accounts."),
            QStringLiteral("Posting is stopped. Open X and complete whatever it asks (often a phone or email check). "
                           "Wait a day before posting again.") },
        { Site::linkedin,
            { { QStringLiteral("restricted"), QStringLiteral("limit"), QStringLiteral("unusual activity"),
                QStringLiteral("temporarily") } },
            S::stop, QStringLiteral("LinkedIn limited your account's activity"),
            QStringLiteral("LinkedIn restricts accounts it thinks are automated or posting much more than usual."),
            QStringLiteral(
                "Posting is stopped. Open LinkedIn and follow its steps (often verifying your identity). Post "
                "fewer comments per day after.") },
        { Site::instagram,
            { { QStringLiteral("try again later"), QStringLiteral("action blocked"),
                QStringLiteral("we restrict certain activity"), QStringLiteral("limit how often") } },
            S::stop, QStringLiteral("Instagram is limiting your comments for now"),
            QStringLiteral("Instagram limits comments from accounts that comment a lot in a short time, especially new "
                           "accounts. It usually lifts within hours to a day or two."),
            QStringLiteral("Posting to Instagram is paused. Don't keep retrying; that makes it longer. Use the account "
                           "normally for a day, then try again.") },
    };
    return rules;
}

// Tested for every site after its own rules.
const QStringList commonPhrases{ QStringLiteral("rate limit"), QStringLiteral("too many"),
    QStringLiteral("try again later"), QStringLiteral("doing that too much") };

bool containsAny(const QString& text, const QStringList& phrases)
{
    for (const QString& phrase : phrases) {
        // Phrases are found inside longer words too, so "limit" also matches "limited"; a short
        // phrase in a rule reaches further than it seems.
        if (text.contains(phrase))
            return true;
    }
    return false;
}

} // namespace

QString rawValue(SiteNotice::Severity severity)
{
    return QString::fromLatin1(severityRawValues[static_cast<size_t>(severity)].second);
}

// The reverse of `rawValue`; the name must match exactly, capitals included, so "slowdown" is not
// "slowDown".
std::optional<SiteNotice::Severity> severityFromRawValue(QStringView raw)
{
    for (const auto& [severity, name] : severityRawValues) {
        if (raw == QLatin1StringView(name))
            return severity;
    }
    return std::nullopt;
}

SiteNotice::Severity JsonCoding<SiteNotice::Severity>::decode(const QJsonValue& json, const QString& path)
{
    const QString raw = JsonCoding<QString>::decode(json, path);
    if (const auto severity = severityFromRawValue(raw))
        return *severity;
    // An unknown name is an error rather than a default severity, and it carries the path of the
    // value in the JSON.
    throw DecodingError(path, QStringLiteral("unknown severity \"%1\"").arg(raw));
}

QString SiteNotice::id() const
{
    // Neither the time nor the message takes part, so two notices from the same rule share one id
    // however far apart they came, and rewording a rule's title changes the id. The namespace is
    // spelled out because plain `id` would name this method.
    return corvane::id(site) + title;
}

std::optional<SiteNotice> SiteNotice::explain(
    Site site, const QString& message, const QDateTime& at, std::optional<int> paceMinutes)
{
    const QString text = message.toLower();
    // Cut from the message as it came, not from the lowered copy, so the site's own capitals are
    // kept.
    const QString seen = firstCharacters(message, 160);
    // With 12 minutes the Reddit timer advice reads "Corvane now posts about 12 minutes apart";
    // without a value it reads "at the pace it allows". Only presence is tested, so a given 0 is
    // used as a number.
    const QString pace = paceMinutes ? QStringLiteral("about %1 minutes apart").arg(*paceMinutes)
                                     : QStringLiteral("at the pace it allows");

    for (const Rule& rule : siteRules()) {
        if (rule.site != site)
            continue;
        // Each list must contribute a phrase. A rule with no lists at all would match every
        // message of its site, and one holding an empty list would match none.
        const bool matches = std::all_of(rule.lists.begin(), rule.lists.end(),
            [&](const QStringList& phrases) { return containsAny(text, phrases); });
        if (!matches)
            continue;
        // `arg` on a text without a placeholder logs a warning, so the pace is filled in only
        // where the rule asks for it.
        const QString todo = rule.todo.contains(QStringLiteral("%1")) ? rule.todo.arg(pace) : rule.todo;
        // Several neighbouring fields are strings, so swapping two of them would still compile;
        // the order here must follow the struct.
        return SiteNotice{ site, rule.title, rule.why, todo, rule.severity, seen, at };
    }
    // Reached only when no rule of the site matched, so a site's own reading of a phrase wins.
    // "Try again later" is a stop on Instagram, whose rule lists it, but on YouTube it ends here
    // as a slow-down titled "YouTube asked to slow down".
    if (containsAny(text, commonPhrases)) {
        return SiteNotice{ site, label(site) + QStringLiteral(" asked to slow down"),
            label(site)
                + QStringLiteral(" limits how often an account can post. Newer accounts get "
                                 "tighter limits."),
            QStringLiteral("Nothing to do. Corvane waits and retries at a slower pace."), Severity::slowDown, seen,
            at };
    }
    // An empty message ends here too, since it contains none of the phrases.
    return std::nullopt;
}

SiteNotice SiteNotice::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // Read in the same field order as `explain` builds a notice. The keys must stay the same as
    // those `toJson` writes, or saved notices no longer read back.
    return { r.get<Site>(u"site"), r.get<QString>(u"title"), r.get<QString>(u"why"), r.get<QString>(u"todo"),
        r.get<Severity>(u"severity"), r.get<QString>(u"seen"), r.get<QDateTime>(u"at") };
}

QJsonValue SiteNotice::toJson() const
{
    // Saves the finished wording, not the rule it came from, so a stored notice keeps its text
    // when the rules are reworded later.
    return JsonWriter()
        .put(QStringLiteral("site"), site)
        .put(QStringLiteral("title"), title)
        .put(QStringLiteral("why"), why)
        .put(QStringLiteral("todo"), todo)
        .put(QStringLiteral("severity"), severity)
        .put(QStringLiteral("seen"), seen)
        .put(QStringLiteral("at"), at);
}

} // namespace corvane
