#pragma once

#include "API/Lead.h"

#include <QHash>
#include <QStyledItemDelegate>

namespace corvane {

class AppModel;

// One line of the review screen's lead list: the site's icon, the thread's title on at most two
// lines, a line of where it was found, for which product and when, and a check mark once the reply
// is approved. The rows of the list are drawn by this delegate; headings and notes as well.
class LeadRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LeadRow(AppModel& model, QObject* parent = nullptr);

    // "Reddit · Tiny CRM · 5 min ago": the source, the product when several are shown together,
    // and how long ago the lead was posted (or found).
    static QString sourceLine(const AppModel& model, const Lead& lead);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Whether the title needs a second line at this width; measured once per title and width.
    bool twoLines(const QString& title, int width) const;
    static int titleWidth(int rowWidth, bool approved);

    AppModel& m_model;
    mutable QHash<QString, bool> m_lines;
    mutable int m_linesWidth = -1;
};

} // namespace corvane
