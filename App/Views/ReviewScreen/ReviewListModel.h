#pragma once

#include "API/Lead.h"
#include "Model/ReviewState.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace corvane {

// The review screen's lead list as rows: the leads of the review list (or one line saying why
// there are none), then, when there are approved leads, a heading and those leads. Only lead
// rows can be selected. The rows point at the leads of the screen's snapshot, whose store the
// model shares rather than copying thousands of leads.
class ReviewListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { lead, heading, note };
    enum Role { KindRole = Qt::UserRole + 1, IdRole, ApprovedRole };

    struct Row {
        Kind kind = Kind::lead;
        // The lead, for a lead row.
        const Lead* lead = nullptr;
        // In the approved section; every lead there is approved, and none of the review list is.
        bool approved = false;
        // The text of a heading or a note.
        QString text;
    };

    using QAbstractListModel::QAbstractListModel;

    // The review list, the approved list and the line shown when the review list is empty; the
    // leads live in `store`, which the model keeps. When the same leads stand in the same places
    // the rows are only drawn again, so the selection and the scroll position stay.
    void setLists(LeadsByProduct store, QList<const Lead*> list, QList<const Lead*> approved, const QString& emptyLine);

    const QList<Row>& allRows() const { return m_rows; }
    const Row& row(int index) const { return m_rows.at(index); }
    // The ids of the lead rows, top to bottom.
    QStringList leadIDs() const;
    // The row of the lead with that id, or -1.
    int rowOf(const QString& id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    LeadsByProduct m_store;
    QList<Row> m_rows;
    QHash<QString, int> m_index;
};

} // namespace corvane
