#pragma once

#include "Model/ProductPages.h"

#include <QAbstractTableModel>
#include <QList>
#include <QUrl>

namespace corvane {

class Clock;

// The Sent screen's rows as a table: where, thread (with who posted it), when, visits, sign-ups
// and the actions. Sorting follows a list of keys, the first deciding and the rest breaking ties,
// and never reorders rows that compare equal.
class SentTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { where, thread, when, visits, signups, actions, columnCount_ };
    enum Role { rowRole = Qt::UserRole + 1, whoLineRole };

    struct SortKey {
        Column column;
        bool forward;
        bool operator==(const SortKey&) const = default;
    };

    SentTableModel(const Clock& clock, QObject* parent = nullptr);

    // Puts in the rows in list order, with the who-line's product names shown or not.
    void setRows(QList<SentRow> rows, bool showProducts);
    const QList<SentRow>& rows() const { return m_rows; }
    const SentRow& row(int index) const { return m_rows[index]; }

    const QList<SortKey>& sortOrder() const { return m_sortOrder; }
    // A click on a column's header: that column decides from now on; a second click reverses it.
    void clickHeader(Column column);

    // The who-line under the thread's title.
    QString whoLine(const SentRow& row) const;
    // Whether a row's address is one the Open link and "Open Post" go to.
    static std::optional<QUrl> openURL(const SentRow& row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void applySort();

    const Clock& m_clock;
    QList<SentRow> m_unsorted;
    QList<SentRow> m_rows;
    bool m_showProducts = false;
    QList<SortKey> m_sortOrder{ SortKey{ when, false } };
};

} // namespace corvane
