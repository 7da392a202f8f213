/*
 * Turns leads into one flat run of rows and serves them to an item view. A caller builds the rows
 * with rows() and hands them to setRows(), which either swaps them in place or resets the model.
 * rowOf() answers from m_index while data() and flags() read m_rows, so the two have to match
 * after every change.
 */
#include "Review/ReviewListModel.h"

#include "Review/ApprovalStore.h"
#include "Review/ReviewTexts.h"

namespace corvane {

namespace {

// Headings and notes carry no lead, so their text is the key: a heading whose wording changes
// counts as another row and makes setRows() reset.
QString keyOf(const ReviewListModel::Row& row)
{
    return row.kind == ReviewListModel::Kind::lead ? row.lead.id : row.text;
}

} // namespace

QList<ReviewListModel::Row> ReviewListModel::rows(
    const QList<Lead>& list, const QList<Lead>& approved, const QString& emptyLine, const ApprovalStore& approvals)
{
    QList<Row> rows;
    // The 2 covers the note and the heading: no leads and 3 approved ones give 1 + 1 + 3 = 5 rows.
    rows.reserve(list.size() + approved.size() + 2);
    if (list.isEmpty())
        rows.append(Row{ Kind::note, {}, false, emptyLine });
    for (const Lead& lead : list)
        rows.append(Row{ Kind::lead, lead, approvals.isApproved(lead), {} });
    if (!approved.isEmpty()) {
        rows.append(Row{ Kind::heading, {}, false, ReviewTexts::approvedSection(int(approved.size())) });
        for (const Lead& lead : approved)
            rows.append(Row{ Kind::lead, lead, approvals.isApproved(lead), {} });
    }
    return rows;
}

void ReviewListModel::setRows(QList<Row> rows)
{
    // Given both ends, std::equal also compares the lengths, so the loop below can use one index
    // for both lists.
    const bool sameKeys = std::equal(m_rows.begin(), m_rows.end(), rows.begin(), rows.end(),
        [](const Row& a, const Row& b) { return a.kind == b.kind && keyOf(a) == keyOf(b); });
    if (sameKeys) {
        int first = -1;
        int last = -1;
        for (int i = 0; i < int(rows.size()); ++i) {
            if (rows.at(i) == m_rows.at(i))
                continue;
            if (first < 0)
                first = i;
            last = i;
        }
        m_rows = std::move(rows);
        // Changes in rows 2 and 5 go out as the one range 2 to 5. The ids keep their places, so
        // m_index stays right.
        if (first >= 0)
            Q_EMIT dataChanged(index(first), index(last));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_index.clear();
    m_index.reserve(m_rows.size());
    // An id that stands in two rows ends up pointing at the later one.
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows.at(i).kind == Kind::lead)
            m_index.insert(m_rows.at(i).lead.id, i);
    endResetModel();
}

int ReviewListModel::rowOf(const QString& id) const
{
    return m_index.value(id, -1);
}

int ReviewListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ReviewListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.kind == Kind::lead ? row.lead.cleanTitle() : row.text;
    case KindRole:
        return int(row.kind);
    case IdRole:
        return row.kind == Kind::lead ? QVariant(row.lead.id) : QVariant();
    case ApprovedRole:
        return row.approved;
    case Qt::ToolTipRole:
        return row.approved ? QVariant(ReviewTexts::approvedHelp()) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags ReviewListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (m_rows.at(index.row()).kind == Kind::lead)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled;
}

} // namespace corvane
