/*
 * Searches the text, address and elements of a page for signs that the user has to step in. Text
 * and address are lower-cased first and compared with lower-case phrase lists, so a new phrase
 * must be lower-case to match. check() tries its tests in a fixed order and the first hit decides
 * the kind. why() walks the same phrase lists to name what was seen.
 */
#include "Browser/PageGuard.h"

#include "Core/Characters.h"

#include <QStringList>
#include <algorithm>

namespace corvane::PageGuard {

namespace {

// Lower-case phrases; apostrophes are plain U+0027.
const QStringList captchaPhrases{
    QStringLiteral("verify you are human"),
    QStringLiteral("verify you're human"),
    QStringLiteral("are you a robot"),
    QStringLiteral("i'm not a robot"),
    QStringLiteral("prove you're human"),
    QStringLiteral("prove you are human"),
    QStringLiteral("unusual traffic"),
    QStringLiteral("press and hold"),
};

// These words also turn up in ordinary threads, so they only count on a page without a reply box.
const QStringList captchaWeakPhrases{ QStringLiteral("captcha"), QStringLiteral("security check") };

// These are tested before the login phrases, so a page that shows both "try again later" and "sign
// in to continue" is a warning.
const QStringList warningPhrases{
    QStringLiteral("you're doing that too much"),
    QStringLiteral("you are doing that too much"),
    QStringLiteral("rate limit"),
    QStringLiteral("temporarily restricted"),
    QStringLiteral("temporarily locked"),
    QStringLiteral("account has been locked"),
    QStringLiteral("account is suspended"),
    QStringLiteral("has been suspended"),
    QStringLiteral("try again later"),
    QStringLiteral("unusual activity"),
    QStringLiteral("automated behavior"),
    QStringLiteral("something went wrong. try reloading"),
    QStringLiteral("this request looks like it might be automated"),
    QStringLiteral("you've been banned"),
    QStringLiteral("you have been banned"),
};

const QStringList loginPhrases{
    QStringLiteral("log in to reddit"),
    QStringLiteral("log in to x"),
    QStringLiteral("sign in to x"),
    QStringLiteral("sign in to reddit"),
    QStringLiteral("sign in to linkedin"),
    QStringLiteral("join linkedin"),
    QStringLiteral("log in to instagram"),
    QStringLiteral("log into instagram"),
    QStringLiteral("sign in to youtube"),
    QStringLiteral("username and password"),
    QStringLiteral("log in to continue"),
    QStringLiteral("sign in to continue"),
    QStringLiteral("create your account"),
    QStringLiteral("forgot password"),
};

// Compared with the whole name of a button or link, not searched for inside it.
const QStringList loginButtonNames{ QStringLiteral("log in"), QStringLiteral("sign in"), QStringLiteral("login") };

const QStringList captchaAddressParts{ QStringLiteral("captcha"), QStringLiteral("/challenge") };

// Searched for anywhere in the lower-cased address, query included. "servicelogin" has no slash
// before "login", so "/login" would not cover it.
const QStringList loginAddressParts{
    QStringLiteral("/login"),
    QStringLiteral("/authwall"),
    QStringLiteral("/accounts/login"),
    QStringLiteral("servicelogin"),
    QStringLiteral("/i/flow/login"),
    QStringLiteral("/account/login"),
    QStringLiteral("/signin"),
};

const QString textboxRole = QStringLiteral("textbox");
const QString searchWord = QStringLiteral("search");

bool containsAny(const QString& text, const QStringList& phrases)
{
    return std::any_of(phrases.begin(), phrases.end(), [&](const QString& phrase) { return text.contains(phrase); });
}

QString lowerName(const PageRef& ref)
{
    // An element without a name is treated as one with an empty name.
    return ref.name.value_or(QString()).toLower();
}

// Spaces and tabs only: a name padded with a line break is not a bare sign-in button.
QString trimmedSpacesAndTabs(const QString& text)
{
    return trimmedBy(text, [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
}

// A textbox whose name contains "search" doesn't count, since a page can show one without offering
// a place to reply. A textbox with no name does count.
bool hasReplyBox(const PageSnapshot& snapshot)
{
    return std::any_of(snapshot.refs.begin(), snapshot.refs.end(),
        [](const PageRef& r) { return r.role == textboxRole && !lowerName(r).contains(searchWord); });
}

bool hasAnyTextbox(const PageSnapshot& snapshot)
{
    return std::any_of(
        snapshot.refs.begin(), snapshot.refs.end(), [](const PageRef& r) { return r.role == textboxRole; });
}

// The trimmed name must equal a listed one: " Log in " matches, while "Log in to see more" does
// not.
bool hasSignInButton(const PageSnapshot& snapshot)
{
    return std::any_of(snapshot.refs.begin(), snapshot.refs.end(), [](const PageRef& r) {
        return (r.role == QLatin1String("button") || r.role == QLatin1String("link"))
            && loginButtonNames.contains(trimmedSpacesAndTabs(lowerName(r)));
    });
}

} // namespace

std::optional<NeedsYou::Kind> check(const PageSnapshot& snapshot, const std::optional<QString>& ignoring)
{
    QString text = snapshot.text.toLower();
    // Each occurrence goes, whatever its case. A space takes its place so that the words on either
    // side don't run together.
    if (ignoring && !ignoring->isEmpty())
        text.replace(ignoring->toLower(), QStringLiteral(" "));
    const QString address = snapshot.url.toLower();
    const bool replyBox = hasReplyBox(snapshot);

    // The human check comes first, by text and then by address, so it wins over a warning or login
    // phrase on the same page.
    if (containsAny(text, captchaPhrases))
        return NeedsYou::Kind::captcha;
    if (containsAny(address, captchaAddressParts))
        return NeedsYou::Kind::captcha;
    // With a reply box present, a thread that merely talks about a captcha passes this test. The
    // stronger phrases above count with or without a box.
    if (!replyBox && containsAny(text, captchaWeakPhrases))
        return NeedsYou::Kind::captcha;
    if (containsAny(text, warningPhrases))
        return NeedsYou::Kind::warning;
    if (containsAny(address, loginAddressParts))
        return NeedsYou::Kind::login;
    if (containsAny(text, loginPhrases))
        return NeedsYou::Kind::login;
    // A signed-out page often says nothing about signing in except for its button.
    if (!hasAnyTextbox(snapshot) && hasSignInButton(snapshot))
        return NeedsYou::Kind::login;
    // Reached also by a page with a sign-in button and a textbox of any sort, even a search box,
    // when no phrase or address matched.
    return std::nullopt;
}

QString why(const PageSnapshot& snapshot)
{
    const QString text = snapshot.text.toLower();
    // The order of the lists decides, not the place on the page. With "log in to continue" at the
    // top and "rate limit" further down, the note names "rate limit". A kind found through the
    // address or the sign-in button adds nothing here, so the note can be empty.
    for (const QStringList* list : { &captchaPhrases, &captchaWeakPhrases, &warningPhrases, &loginPhrases }) {
        for (const QString& phrase : *list) {
            if (text.contains(phrase))
                return QStringLiteral(" (saw \"") + phrase + QStringLiteral("\")");
        }
    }
    return QString();
}

} // namespace corvane::PageGuard
