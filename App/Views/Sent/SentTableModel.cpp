/*
 * Serves the sent posts as a sortable table. Rows are kept twice, as they were handed in and as
 * they are shown, and each new set of rows or header click sorts a fresh copy of the first into
 * the second. Sorting goes by a list of keys with the latest clicked column in front, so earlier
 * choices break ties. Cells are worked out on request from the shown rows, with dates worded
 * against the injected clock.
 */
#include "Views/Sent/SentTableModel.h"

#include "Core/Clock.h"
#include "Review/ReviewQueue.h"
#include "Views/Sent/SentTexts.h"
#include "Views/Theme/Fonts.h"

#include <algorithm>

namespace corvane {

namespace {

QString counted(qint64 n, const QString& unit, bool future)
{
    const QString amount = QString::number(n) + u' ' + unit + (n == 1 ? QString() : QStringLiteral("s"));
    return future ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

// The date against now in whole words: "now", "5 minutes ago", "yesterday", "in 2 days".
QString relativeWide(const QDateTime& date, const QDateTime& now)
{
    // Positive means the date is past: 300 seconds gives "5 minutes ago", and -300 gives "in 5
    // minutes".
    const qint64 seconds = date.secsTo(now);
    const bool future = seconds < 0;
    const qint64 span = std::abs(seconds);
    if (span < 60)
        return QStringLiteral("now");
    if (span < 3600)
        return counted(span / 60, QStringLiteral("minute"), future);
    if (span < 86400)
        return counted(span / 3600, QStringLiteral("hour"), future);
    // Divisions here and below drop the remainder, and days are spans of 24 hours rather than
    // calendar dates: 47 hours is still "yesterday".
    const qint64 days = span / 86400;
    if (days == 1)
        return future ? QStringLiteral("tomorrow") : QStringLiteral("yesterday");
    if (days < 7)
        return counted(days, QStringLiteral("day"), future);
    if (days < 30) {
        // Reached with 7 to 29 days, so weeks run from 1 to 4: 13 days is "last week", 14 days "2
        // weeks ago".
        const qint64 weeks = days / 7;
        if (weeks == 1)
            return future ? QStringLiteral("next week") : QStringLiteral("last week");
        return counted(weeks, QStringLiteral("week"), future);
    }
    if (days < 365) {
        // A month counts as 30 days, so 59 days is "last month" and 364 days "12 months ago".
        const qint64 months = days / 30;
        if (months == 1)
            return future ? QStringLiteral("next month") : QStringLiteral("last month");
        return counted(months, QStringLiteral("month"), future);
    }
    const qint64 years = days / 365;
    if (years == 1)
        return future ? QStringLiteral("next year") : QStringLiteral("last year");
    return counted(years, QStringLiteral("year"), future);
}

// Plain order of the text's code units, not the locale's collation.
int compare(const SentRow& a, const SentRow& b, SentTableModel::Column column)
{
    // A three-way result from < alone, which works for dates and numbers alike; 0 lets the next
    // sort key decide.
    const auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
    case SentTableModel::where:
        return QString::compare(a.source, b.source, Qt::CaseSensitive);
    case SentTableModel::thread:
        return QString::compare(a.title, b.title, Qt::CaseSensitive);
    case SentTableModel::when:
        return order(a.date, b.date);
    case SentTableModel::visits:
        return order(a.visits, b.visits);
    case SentTableModel::signups:
        return order(a.signups, b.signups);
    default:
        return 0;
    }
}

} // namespace

SentTableModel::SentTableModel(const Clock& clock, QObject* parent)
    : QAbstractTableModel(parent)
    , m_clock(clock)
{
}

// The sort order is left as it was, so new rows appear in the order the user last chose. Sorting
// happens inside the reset, so views never read rows that are half replaced.
void SentTableModel::setRows(QList<SentRow> rows, bool showProducts)
{
    beginResetModel();
    m_unsorted = std::move(rows);
    m_showProducts = showProducts;
    applySort();
    endResetModel();
}

// A click on the leading column turns its direction round. Another column moves to the front,
// ascending, and loses its older key so that it is listed once: visits clicked in the order "when,
// visits" gives "visits, when". Reading first() needs a key in the list, and nothing here leaves
// it empty.
void SentTableModel::clickHeader(Column column)
{
    if (column == actions)
        return;
    beginResetModel();
    if (m_sortOrder.first().column == column) {
        m_sortOrder.first().forward = !m_sortOrder.first().forward;
    } else {
        m_sortOrder.removeIf([&](const SortKey& key) { return key.column == column; });
        m_sortOrder.prepend(SortKey{ column, true });
    }
    applySort();
    endResetModel();
}

// Starts from the rows as handed in, not from the last result. With the stable sort, rows equal in
// every key therefore keep their incoming order, whatever was clicked before.
void SentTableModel::applySort()
{
    m_rows = m_unsorted;
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const SentRow& a, const SentRow& b) {
        for (const SortKey& key : m_sortOrder) {
            const int result = compare(a, b, key.column);
            // Descending flips the comparison for unequal values only. Negating the result instead
            // would put equal rows before each other, which std::stable_sort does not allow.
            if (result != 0)
                return key.forward ? result < 0 : result > 0;
        }
        return false;
    });
}

// Adds the practice mark first and then the product, which needs both the showProducts setting and
// a product in the row.
QString SentTableModel::whoLine(const SentRow& row) const
{
    QString line = row.who;
    if (row.testPage)
        line += SentTexts::practicePage();
    if (m_showProducts && row.product)
        line += SentTexts::separator() + *row.product;
    return line;
}

std::optional<QUrl> SentTableModel::openURL(const SentRow& row)
{
    if (!row.open || row.open->isEmpty())
        return std::nullopt;
    const QUrl url(*row.open, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only web pages: anything else would go to whichever program claims the scheme.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return url;
}

int SentTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SentTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant SentTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SentRow& row = m_rows[index.row()];
    // These two roles answer alike for every column. The row number is the position in the sorted
    // rows, so it stops pointing at the same post after the next sort or setRows().
    if (role == rowRole)
        return index.row();
    if (role == whoLineRole)
        return whoLine(row);
    switch (index.column()) {
    case where:
        if (role == Qt::DisplayRole)
            return ReviewQueue::sourceName(row.source);
        break;
    case thread:
        if (role == Qt::DisplayRole)
            return row.title;
        break;
    case when:
        // Worded from the clock at each request, so no stored text can grow old.
        if (role == Qt::DisplayRole)
            return relativeWide(row.date, m_clock.now());
        break;
    case visits:
    case signups: {
        const qint64 value = index.column() == visits ? row.visits : row.signups;
        if (role == Qt::DisplayRole)
            return QString::number(value);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::FontRole) {
            QFont font = corvane::font(TextStyle::body);
            // Only a sign-up count above zero is emphasised; 0 sign-ups and all visit counts get
            // the normal weight. The function is called as corvane::font because the local
            // variable hides its name.
            font.setWeight(index.column() == signups && value > 0 ? QFont::DemiBold : QFont::Normal);
            return font;
        }
        break;
    }
    default:
        break;
    }
    return {};
}

QVariant SentTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case where:
        return SentTexts::where();
    case thread:
        return SentTexts::thread();
    case when:
        return SentTexts::when();
    case visits:
        return SentTexts::visits();
    case signups:
        return SentTexts::signups();
    default:
        return QString();
    }
}

} // namespace corvane
