/*
 * Picks a site's reply controls out of a page snapshot and lays out the reply text for its box.
 * Lookups walk the snapshot's refs in order and test role, actions and lower-cased name against
 * the word lists below. The ref that composer finds is meant for submit, which searches only what
 * refsAfter returns for it. LinkedIn, Instagram and YouTube share the lookups of CommentBoxRecipe
 * and differ in their words. The format methods split the reply with paragraphs and join the
 * pieces by the layouts table, except for Reddit's markdown box.
 */
#include "Browser/Recipes.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>

namespace corvane {

namespace {

// The words each site's page uses for its reply controls, all lower-case.
const QStringList redditComposerKeys{ QStringLiteral("comment"), QStringLiteral("conversation"),
    QStringLiteral("thoughts"), QStringLiteral("reply"), QStringLiteral("markdown") };
const QStringList redditOpenerRoles{ QStringLiteral("button"), QStringLiteral("textbox"), QStringLiteral("generic") };
const QStringList redditOpenerKeys{ QStringLiteral("add a comment"), QStringLiteral("join the conversation"),
    QStringLiteral("add comment") };
const QStringList redditSubmitNames{ QStringLiteral("comment"), QStringLiteral("reply") };

const QStringList xComposerKeys{ QStringLiteral("post text"), QStringLiteral("post your reply"),
    QStringLiteral("tweet text"), QStringLiteral("reply") };
const QString xOpenerName = QStringLiteral("post your reply");
const QString xSubmitName = QStringLiteral("reply");

const QStringList hnSubmitNames{ QStringLiteral("add comment"), QStringLiteral("reply") };

const QString searchKey = QStringLiteral("search");

// The three lists fill boxKeys, openerKeys and submitNames in that order. Only the last one's
// order matters: submit looks for "comment" before "post".
CommentBoxRecipe linkedInBox()
{
    return { { QStringLiteral("add a comment"), QStringLiteral("text editor for creating content"),
                 QStringLiteral("comment") },
        { QStringLiteral("comment") }, { QStringLiteral("comment"), QStringLiteral("post") } };
}

CommentBoxRecipe instagramBox()
{
    return { { QStringLiteral("add a comment") }, { QStringLiteral("comment") }, { QStringLiteral("post") } };
}

// Box and opener share one phrase; they are told apart by role, as composer takes only a textbox
// and opener refuses one.
CommentBoxRecipe youTubeBox()
{
    return { { QStringLiteral("add a comment") }, { QStringLiteral("add a comment") }, { QStringLiteral("comment") } };
}

// How paragraphs are joined, per site, for a rich-text box and for a plain one. Reddit's plain
// (markdown) box has its own list-aware layout, marked by an empty separator.
struct Layout {
    Site site;
    const char* rich;
    const char* plain;
};

// This table and recipe() must cover the same sites, because separator uses the row it finds
// without checking for the end of the table.
constexpr Layout layouts[]{
    { Site::reddit, "\n", "" },
    { Site::x, "\n", "\n\n" },
    { Site::linkedin, "\n", "\n\n" },
    { Site::hn, "\n\n", "\n\n" },
    { Site::instagram, "\n", "\n" },
    { Site::youtube, "\n", "\n" },
};

QString separator(Site site, bool richText)
{
    const auto* row
        = std::find_if(std::begin(layouts), std::end(layouts), [&](const Layout& l) { return l.site == site; });
    return QString::fromUtf8(richText ? row->rich : row->plain);
}

// Blank lines of the input don't survive; the separator alone sets the spacing. For LinkedIn
// "a\n\n\nb" becomes "a\nb" in a rich box and "a\n\nb" in a plain one.
QString joined(Site site, const QString& text, bool richText)
{
    return paragraphs(text).join(separator(site, richText));
}

// A missing name becomes an empty string, which CommentBoxRecipe::composer relies on to spot
// unnamed boxes. Only the page's name is lower-cased, so a key with a capital would never match.
QString normalisedName(const PageRef& ref)
{
    return ref.name.value_or(QString()).toLower().trimmed();
}

bool containsAny(const QString& name, const QStringList& keys)
{
    // Substring match, so a box named "Add a comment..." is found by "add a comment" once
    // lower-cased.
    return std::any_of(keys.begin(), keys.end(), [&](const QString& key) { return name.contains(key); });
}

bool isTypeable(const PageRef& ref)
{
    return ref.role == QLatin1String("textbox") && ref.actions.contains(QLatin1String("type"));
}

bool isClickable(const PageRef& ref)
{
    return ref.actions.contains(QLatin1String("click"));
}

// Whole-name match, unlike containsAny: a button named "12 comments" is not taken for "comment".
bool isButtonNamed(const PageRef& ref, const QString& name)
{
    return ref.role == QLatin1String("button") && normalisedName(ref) == name;
}

// The earliest match in snapshot order wins, and the result is a copy of the ref, not a reference
// into the list.
std::optional<PageRef> firstWhere(const QList<PageRef>& refs, const std::function<bool(const PageRef&)>& test)
{
    const auto it = std::find_if(refs.begin(), refs.end(), test);
    if (it == refs.end())
        return std::nullopt;
    return *it;
}

// Spaces and tabs, but never a line break: a lone carriage return stays in its line.
bool isInlineSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedInline(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isInlineSpace(text.at(start)))
        ++start;
    while (end > start && isInlineSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

bool isMarkdownListItem(const QString& paragraph)
{
    // Any count of digits, then a dot or bracket and a space: "12) x" is an item, "3.5 x" is not.
    static const QRegularExpression numbered(
        QStringLiteral("^\\d+[.)] "), QRegularExpression::UseUnicodePropertiesOption);
    return paragraph.startsWith(QLatin1String("- ")) || paragraph.startsWith(QLatin1String("* "))
        || paragraph.startsWith(QLatin1String("+ ")) || numbered.match(paragraph).hasMatch();
}

} // namespace

std::optional<QUrl> SiteRecipe::permalink(const PageSnapshot&, const QString&) const
{
    return std::nullopt;
}

QStringList paragraphs(const QString& text)
{
    QString unified = text;
    // trimmedInline keeps carriage returns, so without this the blank line in "a\r\n\r\nb" would
    // be left as "\r" and count as a paragraph.
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList result;
    for (const QString& piece : unified.split(QLatin1Char('\n'))) {
        const QString line = trimmedInline(piece);
        if (!line.isEmpty())
            result << line;
    }
    return result;
}

// Reddit

std::optional<PageRef> RedditRecipe::composer(const PageSnapshot& snapshot) const
{
    if (auto box = firstWhere(snapshot.refs,
            [](const PageRef& r) { return isTypeable(r) && containsAny(normalisedName(r), redditComposerKeys); }))
        return box;
    // Second choice when no name fits: the first typeable box without "search" in its name, an
    // unnamed one included.
    return firstWhere(
        snapshot.refs, [](const PageRef& r) { return isTypeable(r) && !normalisedName(r).contains(searchKey); });
}

std::optional<PageRef> RedditRecipe::opener(const PageSnapshot& snapshot) const
{
    return firstWhere(snapshot.refs, [](const PageRef& r) {
        return isClickable(r) && redditOpenerRoles.contains(r.role) && containsAny(normalisedName(r), redditOpenerKeys);
    });
}

std::optional<PageRef> RedditRecipe::submit(const PageSnapshot& snapshot, const std::optional<PageRef>& box) const
{
    const QList<PageRef> below = refsAfter(box, snapshot);
    // Names go in the outer loop, so a "comment" button wins over a "reply" button that stands
    // before it on the page.
    for (const QString& name : redditSubmitNames) {
        if (auto button = firstWhere(below, [&](const PageRef& r) { return isButtonNamed(r, name); }))
            return button;
    }
    return std::nullopt;
}

QString RedditRecipe::format(const QString& text, bool richText) const
{
    if (richText)
        return joined(site(), text, true);
    // Markdown needs a blank line between paragraphs but none between list items, or the list
    // falls apart into separate one-item lists.
    const QStringList parts = paragraphs(text);
    QString result;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The separator depends only on the paragraph that follows: "Intro", "- a", "- b", "End"
        // gives "Intro\n- a\n- b\n\nEnd".
        if (i > 0)
            result += isMarkdownListItem(parts.at(i)) ? QStringLiteral("\n") : QStringLiteral("\n\n");
        result += parts.at(i);
    }
    return result;
}

// X

std::optional<PageRef> XRecipe::composer(const PageSnapshot& snapshot) const
{
    return firstWhere(
        snapshot.refs, [](const PageRef& r) { return isTypeable(r) && containsAny(normalisedName(r), xComposerKeys); });
}

// The same phrase is among xComposerKeys, so a textbox that takes both clicks and typing can be
// returned by composer and opener alike.
std::optional<PageRef> XRecipe::opener(const PageSnapshot& snapshot) const
{
    return firstWhere(
        snapshot.refs, [](const PageRef& r) { return isClickable(r) && normalisedName(r) == xOpenerName; });
}

std::optional<PageRef> XRecipe::submit(const PageSnapshot& snapshot, const std::optional<PageRef>& box) const
{
    return firstWhere(refsAfter(box, snapshot), [](const PageRef& r) { return isButtonNamed(r, xSubmitName); });
}

QString XRecipe::format(const QString& text, bool richText) const
{
    return joined(site(), text, richText);
}

// Hacker News

std::optional<PageRef> HNRecipe::composer(const PageSnapshot& snapshot) const
{
    return firstWhere(
        snapshot.refs, [](const PageRef& r) { return isTypeable(r) && !normalisedName(r).contains(searchKey); });
}

std::optional<PageRef> HNRecipe::opener(const PageSnapshot&) const
{
    // The reply box is part of the thread page itself.
    return std::nullopt;
}

std::optional<PageRef> HNRecipe::submit(const PageSnapshot& snapshot, const std::optional<PageRef>& box) const
{
    // One pass that accepts either name, so page order decides, not the order of hnSubmitNames.
    return firstWhere(refsAfter(box, snapshot), [](const PageRef& r) {
        return std::any_of(
            hnSubmitNames.begin(), hnSubmitNames.end(), [&](const QString& name) { return isButtonNamed(r, name); });
    });
}

QString HNRecipe::format(const QString& text, bool richText) const
{
    return joined(site(), text, richText);
}

// Comment boxes

std::optional<PageRef> CommentBoxRecipe::composer(const PageSnapshot& snapshot) const
{
    if (auto box = firstWhere(
            snapshot.refs, [&](const PageRef& r) { return isTypeable(r) && containsAny(normalisedName(r), boxKeys); }))
        return box;
    // An unnamed box is most likely the comment box; a box with some other name is a message or
    // search field and must never get the reply.
    return firstWhere(snapshot.refs, [](const PageRef& r) { return isTypeable(r) && normalisedName(r).isEmpty(); });
}

std::optional<PageRef> CommentBoxRecipe::opener(const PageSnapshot& snapshot) const
{
    // The reply box may carry the same words and be clickable too, so textboxes are left out here.
    return firstWhere(snapshot.refs, [&](const PageRef& r) {
        return isClickable(r) && r.role != QLatin1String("textbox") && containsAny(normalisedName(r), openerKeys);
    });
}

std::optional<PageRef> CommentBoxRecipe::submit(const PageSnapshot& snapshot, const std::optional<PageRef>& box) const
{
    const QList<PageRef> below = refsAfter(box, snapshot);
    // Names go in order of preference and disabled buttons are skipped: with LinkedIn's words a
    // disabled "comment" button lets an enabled "post" button be chosen. When every match is
    // disabled the result is empty, the same as when there is no button.
    for (const QString& name : submitNames) {
        if (auto button = firstWhere(below, [&](const PageRef& r) { return isButtonNamed(r, name) && !r.disabled; }))
            return button;
    }
    return std::nullopt;
}

LinkedInRecipe::LinkedInRecipe()
    : CommentBoxSiteRecipe(linkedInBox())
{
}

QString LinkedInRecipe::format(const QString& text, bool richText) const
{
    return joined(site(), text, richText);
}

InstagramRecipe::InstagramRecipe()
    : CommentBoxSiteRecipe(instagramBox())
{
}

QString InstagramRecipe::format(const QString& text, bool richText) const
{
    return joined(site(), text, richText);
}

YouTubeRecipe::YouTubeRecipe()
    : CommentBoxSiteRecipe(youTubeBox())
{
}

QString YouTubeRecipe::format(const QString& text, bool richText) const
{
    return joined(site(), text, richText);
}

std::unique_ptr<SiteRecipe> recipe(Site site)
{
    switch (site) {
    case Site::reddit:
        return std::make_unique<RedditRecipe>();
    case Site::x:
        return std::make_unique<XRecipe>();
    case Site::linkedin:
        return std::make_unique<LinkedInRecipe>();
    case Site::instagram:
        return std::make_unique<InstagramRecipe>();
    case Site::hn:
        return std::make_unique<HNRecipe>();
    case Site::youtube:
        return std::make_unique<YouTubeRecipe>();
    }
    // Q_UNREACHABLE promises the compiler that control never gets here, so the nullptr is no
    // fallback a caller could test for. A new Site value needs its own case above.
    Q_UNREACHABLE();
    return nullptr;
}

} // namespace corvane
