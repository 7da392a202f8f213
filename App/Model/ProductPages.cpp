/*
 * Prepares what the voice editor and the Sent screen show. Voice lists are joined into text for
 * editing and split into trimmed lines again for saving. Sent rows come from two sources, the
 * local send log and the service's sent leads, merged by lead id with the log going first. The
 * summary adds up the rows it is given, so it follows whatever filter produced them.
 */
#include "Model/ProductPages.h"

#include "Core/SendLog.h"
#include "Model/ModelCore.h"
#include "Model/ModelTexts.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/ReviewQueue.h"

#include <QHash>
#include <QSet>

namespace corvane {

namespace {

// The Separator_Space category covers the plain and the no-break space; a tab is a control
// character and needs its own test.
bool horizontalBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontally(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && horizontalBlank(text.at(start)))
        ++start;
    // Stops at start, so a text of blanks alone gives an empty string. For " \ta b " start ends at
    // 2 and end at 5, which leaves "a b".
    while (end > start && horizontalBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QDateTime fromMilliseconds(double ms)
{
    // The cast drops any fraction of a millisecond.
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

// The lead may be absent, when the log names one that is not in the loaded list; the row then
// rests on the record alone, with zero visits and signups.
SentRow logRow(const ReviewQuery& query, const SendRecord& record, const std::optional<Lead>& lead)
{
    SentRow row;
    row.id = record.id;
    row.date = record.at;
    row.source = lead ? ReviewQueue::sourceKey(*lead) : id(record.site);
    row.title = record.title;
    row.who = ReviewQueue::postedBy(lead, record.by.value_or(QStringLiteral("you")));
    row.visits = lead ? lead->visitors.value_or(0) : 0;
    row.signups = lead ? lead->signups.value_or(0) : 0;
    // The most exact link wins: the comment in the record, then the comment the lead knows, then
    // the thread.
    if (record.commentURL)
        row.open = record.commentURL;
    else if (lead && lead->comment && lead->comment->url)
        row.open = lead->comment->url;
    else
        row.open = record.threadURL;
    row.proof = record.proofPath;
    row.testPage = record.testMode;
    // The same choice as the filter in sentRows() makes, so a row kept for a product also carries
    // that product's name.
    const std::optional<QString> productID = lead && lead->product_id ? lead->product_id : record.productID;
    if (const std::optional<Product> product = query.product(productID))
        row.product = product->displayName();
    return row;
}

SentRow serverRow(ModelCore& model, const ReviewQuery& query, const Lead& lead)
{
    SentRow row;
    row.id = lead.id;
    // Falls back from sending to creation to the present, so that the row has a date in every
    // case.
    if (lead.sent_at)
        row.date = fromMilliseconds(*lead.sent_at);
    else if (lead.created_at)
        row.date = fromMilliseconds(*lead.created_at);
    else
        row.date = model.now();
    row.source = ReviewQueue::sourceKey(lead);
    row.title = lead.cleanTitle();
    row.who = ReviewQueue::postedBy(lead, std::nullopt);
    row.visits = lead.visitors.value_or(0);
    row.signups = lead.signups.value_or(0);
    if (lead.comment && lead.comment->url)
        row.open = lead.comment->url;
    else
        row.open = lead.url;
    if (const std::optional<Product> product = query.product(lead.product_id))
        row.product = product->displayName();
    return row;
}

} // namespace

QString UnknownProductError::errorDescription() const
{
    return ModelTexts::unknownProduct();
}

QStringList voiceLines(const QString& text)
{
    QStringList lines;
    for (const QString& piece : text.split(u'\n')) {
        const QString trimmed = trimmedHorizontally(piece);
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

QString joinedVoiceLines(const std::optional<QList<QString>>& list)
{
    // A missing list and an empty one look the same in the editor.
    return list ? list->join(u'\n') : QString();
}

Voice voiceToSave(Voice voice, const QString& dos, const QString& donts, const QString& phrases)
{
    // Only these three lists are replaced; the rest of the voice passes through, and a list
    // cleared in the editor becomes an empty list.
    voice.dos = voiceLines(dos);
    voice.donts = voiceLines(donts);
    voice.phrases = voiceLines(phrases);
    return voice;
}

QList<SentRow> sentRows(ModelCore& model, const ReviewQuery& query)
{
    // Must outlive byID and stay unchanged, because the hash holds pointers into this list.
    const QList<Lead> leads = query.allLeads();
    // The first occurrence of an id wins: indexed from the back, earlier ones replace later ones.
    QHash<QString, const Lead*> byID;
    byID.reserve(leads.size());
    for (qsizetype i = leads.size() - 1; i >= 0; --i)
        byID.insert(leads[i].id, &leads[i]);

    const std::optional<QString>& filter = model.review().productFilter();
    const bool practice = model.prefs().testMode;
    QList<SentRow> rows;
    QSet<QString> seen;
    for (const SendRecord& record : model.log().records()) {
        if (record.outcome != SendRecord::Outcome::posted || record.testMode != practice
            || seen.contains(record.leadID))
            continue;
        const Lead* found = byID.value(record.leadID);
        const std::optional<Lead> lead = found ? std::optional<Lead>(*found) : std::nullopt;
        if (filter) {
            // With a filter set, a record whose product is known neither from the lead nor from
            // the log is dropped.
            const std::optional<QString> productID = lead && lead->product_id ? lead->product_id : record.productID;
            if (!productID || *productID != *filter)
                continue;
        }
        // Marked only once the filter has passed, so a dropped record does not hide the lead from
        // later records or from the loop below.
        seen.insert(record.leadID);
        rows.append(logRow(query, record, lead));
    }
    for (const Lead& lead : query.sentLeads()) {
        if (seen.contains(lead.id))
            continue;
        if (filter && (!lead.product_id || *lead.product_id != *filter))
            continue;
        rows.append(serverRow(model, query, lead));
    }
    return rows;
}

// Only "signup" changes with its number: two rows with 3 and 4 visits and 1 signup between them
// give "2 posted · 7 visits · 1 signup", while none gives "0 signups".
QString sentSummary(const QList<SentRow>& rows)
{
    qint64 visits = 0;
    qint64 signups = 0;
    for (const SentRow& row : rows) {
        visits += row.visits;
        signups += row.signups;
    }
    return QString::number(rows.size()) + QStringLiteral(" posted \u00B7 ") + QString::number(visits)
        + QStringLiteral(" visits \u00B7 ") + QString::number(signups) + QStringLiteral(" signup")
        + (signups == 1 ? QString() : QStringLiteral("s"));
}

} // namespace corvane
