/*
 * Judges from a page's text alone whether its thread still takes replies, using plain substring
 * search. reason() lower-cases the text, walks the table from phrases() in order and turns the
 * first hit into a full sentence for the user; a pattern for named communities is tried only when
 * the table has no hit. Nothing but constants is kept between calls, so the result depends on the
 * text alone.
 */
#include "Sender/ClosedThread.h"

#include <QRegularExpression>

namespace corvane {

// Phrases must be written in lower case, because reason() searches lower-cased text and a capital
// here would never match. Reasons carry no full stop, since reason() appends a clause that starts
// with a comma. Order matters when a page holds several phrases: with "community is private" and
// "page not found" both present, the private reason is given because its row comes first.
const QList<std::pair<QString, QString>>& RepliesClosed::phrases()
{
    // Pairs 18 and 27 carry the typographic apostrophe that sites put in their own wording.
    static const QList<std::pair<QString, QString>> table{
        { QStringLiteral("this thread has been locked"), QStringLiteral("Replies are closed on this post") },
        { QStringLiteral("comments are locked"), QStringLiteral("Replies are closed on this post") },
        { QStringLiteral("locked by the moderators"), QStringLiteral("Replies are closed on this post") },
        { QStringLiteral("locked by moderators"), QStringLiteral("Replies are closed on this post") },
        { QStringLiteral("new comments cannot be posted"), QStringLiteral("This post is archived") },
        { QStringLiteral("this post is archived"), QStringLiteral("This post is archived") },
        { QStringLiteral("archived post"), QStringLiteral("This post is archived") },
        { QStringLiteral("has been banned"), QStringLiteral("This community was closed by the site") },
        { QStringLiteral("community was banned"), QStringLiteral("This community was closed by the site") },
        { QStringLiteral("was banned for being"), QStringLiteral("This community was closed by the site") },
        { QStringLiteral("browse other communities"), QStringLiteral("This community was closed by the site") },
        { QStringLiteral("you are banned"), QStringLiteral("This community doesn't let you reply") },
        { QStringLiteral("you've been banned"), QStringLiteral("This community doesn't let you reply") },
        { QStringLiteral("you have been banned"), QStringLiteral("This community doesn't let you reply") },
        { QStringLiteral("this community is private"), QStringLiteral("This community is private") },
        { QStringLiteral("community is private"), QStringLiteral("This community is private") },
        { QStringLiteral("you can't comment"), QStringLiteral("This post doesn't take replies") },
        { QStringLiteral("you can\u2019t comment"), QStringLiteral("This post doesn't take replies") },
        { QStringLiteral("comments are turned off"), QStringLiteral("Replies are turned off on this post") },
        { QStringLiteral("comments are disabled"), QStringLiteral("Replies are turned off on this post") },
        { QStringLiteral("commenting has been turned off"), QStringLiteral("Replies are turned off on this post") },
        { QStringLiteral("who can reply"), QStringLiteral("Only some people can reply to this post") },
        { QStringLiteral("can reply to this post"), QStringLiteral("Only some people can reply to this post") },
        { QStringLiteral("this post was deleted"), QStringLiteral("This post was deleted") },
        { QStringLiteral("this post has been removed"), QStringLiteral("This post was removed") },
        { QStringLiteral("this post was removed"), QStringLiteral("This post was removed") },
        { QStringLiteral("this page doesn\u2019t exist"), QStringLiteral("This post is gone") },
        { QStringLiteral("this page doesn't exist"), QStringLiteral("This post is gone") },
        { QStringLiteral("page not found"), QStringLiteral("This post is gone") },
    };
    // The table is built on the first call and lives until the program ends, so the returned
    // reference stays valid.
    return table;
}

std::optional<QString> RepliesClosed::reason(const QString& text)
{
    static const QString ending = QStringLiteral(", so Corvane moved it to Skipped.");
    static const QRegularExpression namedCommunity(QStringLiteral("r/[a-z0-9_]+ is (banned|private)"));

    const QString lower = text.toLower();
    for (const auto& [phrase, why] : phrases()) {
        if (lower.contains(phrase))
            return why + ending;
    }
    // "r/Knitting is private" arrives here as "r/knitting is private". No row matches it, since
    // the private rows need the word "community", so this pattern has to catch it.
    if (namedCommunity.match(lower).hasMatch())
        return QStringLiteral("This community doesn't take replies, so Corvane moved it to Skipped.");
    // Also the result for empty text: no known wording was found, which does not prove that the
    // thread is open.
    return std::nullopt;
}

} // namespace corvane
