/*
 * Turns a plain-text reply into small HTML and swaps it onto the clipboard. put saves the
 * clipboard's old text, then sets the reply, adding the HTML flavour when rich; the returned text
 * is what restore needs to put things back after the paste. html cuts the text into blocks at
 * blank lines, and renderBlock writes each block as paragraphs and lists, escaping the text as it
 * goes. No saved text is stored here between calls, so the caller has to keep it.
 */
#include "Browser/RichPaste.h"

#include <QClipboard>
#include <QMimeData>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>

namespace corvane::RichPaste {

namespace {

// X's current domain and its former one.
const QString xDomain = QStringLiteral("x.com");
const QString xFormerDomain = QStringLiteral("twitter.com");

// Browsers read the HTML flavour as Latin-1 unless told otherwise.
const QString htmlPrefix = QStringLiteral("<meta charset=\"utf-8\">");

const std::array<QString, 3> bulletPrefixes{ QStringLiteral("- "), QStringLiteral("\u2022 "), QStringLiteral("* ") };

struct Escape {
    const char* from;
    const char* to;
};

// In this order: "&" first so the entities written by the others are not escaped again.
constexpr Escape escapes[]{ { "&", "&amp;" }, { "<", "&lt;" }, { ">", "&gt;" }, { "\"", "&quot;" } };

// One or two digits only, so a line starting "2024. " stays ordinary text.
const QRegularExpression& numberedLine()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{1,2}[.)] "), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Must recognise every marker that isBulleted and isNumbered accept, or the marker would be left
// in the item's text.
const QRegularExpression& listMarker()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,2}[.)]|[-\u2022*]) "), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Used to trim whole blocks: "a\n\n\nb" splits into "a" and "\nb", and the leftover newline is
// dropped by this test.
bool isLineBreak(QChar c)
{
    return (c >= QChar(0x0A) && c <= QChar(0x0D)) || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
}

// White space within a line: tabs and space separators, never a line break.
bool isInlineSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

template <class Predicate> QString trimmedBy(const QString& text, Predicate drop)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && drop(text.at(start)))
        ++start;
    while (end > start && drop(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString trimmedInline(const QString& text)
{
    return trimmedBy(text, isInlineSpace);
}

bool isBulleted(const QString& trimmed)
{
    return std::any_of(bulletPrefixes.begin(), bulletPrefixes.end(),
        [&](const QString& prefix) { return trimmed.startsWith(prefix); });
}

bool isNumbered(const QString& trimmed)
{
    return numberedLine().match(trimmed).hasMatch();
}

QString escaped(QString text)
{
    for (const Escape& e : escapes)
        text.replace(QLatin1String(e.from), QLatin1String(e.to));
    return text;
}

// Strips one marker only: "- 1. x" becomes "1. x".
QString withoutMarker(const QString& trimmed)
{
    const QRegularExpressionMatch match = listMarker().match(trimmed);
    return match.hasMatch() ? trimmed.mid(match.capturedEnd()) : trimmed;
}

// Writes the pending lines as one paragraph and empties the list, so a call with nothing pending
// adds nothing.
void flush(QStringList& paragraph, QString& out)
{
    if (paragraph.isEmpty())
        return;
    QStringList lines;
    for (const QString& line : paragraph)
        lines << escaped(line);
    out += QStringLiteral("<p>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
    paragraph.clear();
}

// One block (text between blank lines): paragraphs of plain lines, and lists that run from their
// first item to the block's end or to a line of the other kind of list.
void renderBlock(const QString& block, QString& out)
{
    QStringList lines;
    for (const QString& line : block.split(QLatin1Char('\n'))) {
        // A line of spaces is dropped without ending the paragraph, as html splits only at two
        // adjacent newlines.
        if (!trimmedInline(line).isEmpty())
            lines << line;
    }
    QStringList paragraph;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString first = trimmedInline(lines.at(i));
        const bool bulleted = isBulleted(first);
        if (!bulleted && !isNumbered(first)) {
            paragraph << lines.at(i);
            ++i;
            continue;
        }
        // Plain lines collected so far must be written before the list to keep the reply's order.
        flush(paragraph, out);
        QStringList items;
        // Starts at the line just classified, so the first round adds an item and items.last() has
        // something to extend. "1. one", "more", "2. two" gives two items, "one more" and "two"; a
        // following "- x" breaks out with i unmoved, and the outer loop starts the next list
        // there.
        for (; i < lines.size(); ++i) {
            const QString t = trimmedInline(lines.at(i));
            if (bulleted ? isBulleted(t) : isNumbered(t))
                items << withoutMarker(t);
            else if (isBulleted(t) || isNumbered(t))
                break;
            else
                items.last() += QLatin1Char(' ') + t;
        }
        const QString tag = bulleted ? QStringLiteral("ul") : QStringLiteral("ol");
        out += QLatin1Char('<') + tag + QLatin1Char('>');
        for (const QString& item : items)
            out += QStringLiteral("<li>") + escaped(item) + QStringLiteral("</li>");
        out += QStringLiteral("</") + tag + QLatin1Char('>');
    }
    flush(paragraph, out);
}

} // namespace

bool plainOnly(const std::optional<QString>& host)
{
    if (!host)
        return false;
    const QString h = host->toLower();
    // The dot before x.com keeps a host such as "netflix.com", which merely ends in the same
    // letters, from matching, while "mobile.x.com" does.
    return h == xDomain || h.endsWith(QLatin1Char('.') + xDomain) || h.endsWith(xFormerDomain);
}

std::optional<QString> put(const QString& text, bool rich, QClipboard* clipboard)
{
    const QMimeData* current = clipboard->mimeData();
    // Copied before clear(), after which the mime data pointer may no longer be valid.
    const std::optional<QString> previous
        = current && current->hasText() ? std::optional<QString>(current->text()) : std::nullopt;
    clipboard->clear();
    if (!rich) {
        clipboard->setText(text);
        return previous;
    }
    auto* item = new QMimeData;
    item->setText(text);
    item->setHtml(htmlPrefix + html(text));
    clipboard->setMimeData(item); // the clipboard owns it from here
    return previous;
}

QString html(const QString& text)
{
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QString out;
    for (const QString& piece : unified.split(QLatin1String("\n\n"))) {
        const QString block = trimmedBy(piece, isLineBreak);
        if (!trimmedInline(block).isEmpty())
            renderBlock(block, out);
    }
    return out;
}

void restore(const std::optional<QString>& saved, QClipboard* clipboard)
{
    // Saved text that is empty still goes back; only the lack of any saved text ends here.
    if (!saved)
        return;
    clipboard->clear();
    clipboard->setText(*saved);
}

} // namespace corvane::RichPaste
