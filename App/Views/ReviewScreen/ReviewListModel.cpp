/*
 * Keeps the review screen's leads as one flat list of rows, with a hash from lead id to row number
 * beside it. setLists is the one place that changes them: it either points the existing rows at
 * new copies of the same leads or rebuilds rows and hash in a model reset. The rows hold bare
 * pointers into m_store, so store and pointers must be replaced together.
 */
#include "Views/ReviewScreen/ReviewListModel.h"

#include "Views/ReviewScreen/ReviewTexts.h"

namespace corvane {

namespace {

// Walks the old lead rows against the new lists laid end to end, comparing id and section.
// Headings need no check, as their text follows from the number of approved leads.
bool sameLeads(const QList<ReviewListModel::Row>& rows, const QList<const Lead*>& list,
    const QList<const Lead*>& approved, const QString& emptyLine)
{
    qsizetype next = 0;
    qsizetype leads = 0;
    for (const ReviewListModel::Row& row : rows) {
        if (row.kind == ReviewListModel::Kind::note && (!list.isEmpty() || row.text != emptyLine))
            return false;
        if (row.kind != ReviewListModel::Kind::lead)
            continue;
        ++leads;
        // With two leads and three approved ones, next 2 reads approved 0, and next 5 gets null
        // from value(), which means there are too many rows.
        const Lead* lead = next < list.size() ? list.at(next) : approved.value(next - list.size());
        if (!lead || lead->id != row.lead->id || row.approved != (next >= list.size()))
            return false;
        ++next;
    }
    // The count catches new lists that are longer than the rows. A model with no rows yet never
    // matches, so its first call builds them.
    return !rows.isEmpty() && leads == list.size() + approved.size();
}

} // namespace

void ReviewListModel::setLists(
    LeadsByProduct store, QList<const Lead*> list, QList<const Lead*> approved, const QString& emptyLine)
{
    // Compared before m_store is replaced, because it reads ids through the old pointers.
    if (sameLeads(m_rows, list, approved, emptyLine)) {
        // The same rows: point them at the new copies of their leads and draw them again.
        m_store = std::move(store);
        // The old pointers may no longer be valid from here on, so views are told only after the
        // loop has replaced them. m_index still holds, as the ids keep their rows.
        qsizetype next = 0;
        for (Row& row : m_rows) {
            if (row.kind != Kind::lead)
                continue;
            row.lead = next < list.size() ? list.at(next) : approved.at(next - list.size());
            ++next;
        }
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_store = std::move(store);
    m_rows.clear();
    m_index.clear();
    // The two extra places are for the note and the heading.
    m_rows.reserve(list.size() + approved.size() + 2);
    m_index.reserve(list.size() + approved.size());
    if (list.isEmpty())
        m_rows.append(Row{ Kind::note, nullptr, false, emptyLine });
    for (const Lead* lead : std::as_const(list)) {
        // The size before appending is the new row's number. After two review leads in rows 0 and
        // 1 the heading takes 2, so the first approved lead is row 3.
        m_index.insert(lead->id, int(m_rows.size()));
        m_rows.append(Row{ Kind::lead, lead, false, {} });
    }
    if (!approved.isEmpty()) {
        m_rows.append(Row{ Kind::heading, nullptr, false, ReviewTexts::approvedSection(int(approved.size())) });
        for (const Lead* lead : std::as_const(approved)) {
            m_index.insert(lead->id, int(m_rows.size()));
            m_rows.append(Row{ Kind::lead, lead, true, {} });
        }
    }
    endResetModel();
}

// Goes through the rows because the hash has no order.
QStringList ReviewListModel::leadIDs() const
{
    QStringList ids;
    ids.reserve(m_index.size());
    for (const Row& row : m_rows)
        if (row.kind == Kind::lead)
            ids.append(row.lead->id);
    return ids;
}

int ReviewListModel::rowOf(const QString& id) const
{
    return m_index.value(id, -1);
}

int ReviewListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a row has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ReviewListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.kind == Kind::lead ? row.lead->cleanTitle() : row.text;
    case KindRole:
        return int(row.kind);
    case IdRole:
        return row.kind == Kind::lead ? QVariant(row.lead->id) : QVariant();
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
    // Headings and notes stay enabled so that they are not drawn greyed out, but they cannot be
    // selected.
    return Qt::ItemIsEnabled;
}

} // namespace corvane
