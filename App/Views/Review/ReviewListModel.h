#pragma once

#include "API/Lead.h"

#include <QAbstractListModel>
#include <QList>

namespace corvane {

class ApprovalStore;

// The review screen's lead list as rows: the leads of the review list (or one line saying why
// there are none), then, when there are approved leads, a heading and those leads. Only lead
// rows can be selected.
class ReviewListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { lead, heading, note };
    enum Role { KindRole = Qt::UserRole + 1, IdRole, ApprovedRole };

    struct Row {
        Kind kind = Kind::lead;
        Lead lead;
        bool approved = false;
        QString text; // heading and note
        bool operator==(const Row&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    // Puts in the rows; when the same leads stand in the same places only the rows that changed
    // are redrawn, so the selection and the scroll position stay.
    void setRows(QList<Row> rows);
    // The rows for a review list, an approved list and the line shown when the review list is empty.
    static QList<Row> rows(
        const QList<Lead>& list, const QList<Lead>& approved, const QString& emptyLine, const ApprovalStore& approvals);

    const QList<Row>& allRows() const { return m_rows; }
    const Row& row(int index) const { return m_rows.at(index); }
    // The row of the lead with that id, or -1.
    int rowOf(const QString& id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<Row> m_rows;
    QHash<QString, int> m_index;
};

} // namespace corvane
