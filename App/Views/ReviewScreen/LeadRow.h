#pragma once

#include "API/Lead.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <optional>

namespace corvane {

class ReviewQuery;
class ReviewState;
struct AppServices;

// One line of the review screen's lead list: the site's icon, the thread's title on at most two
// lines, a line of where it was found, for which product and when, and a check mark once the reply
// is approved. The rows of the list are drawn by this delegate; headings and notes as well.
class LeadRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    LeadRow(const ReviewState& review, const AppServices& services, const ReviewQuery& reviewQuery,
        QObject* parent = nullptr);

    // "Reddit · Tiny CRM · 5 min ago": the source, the product when several are shown together,
    // and how long ago the lead was posted (or found).
    static QString sourceLine(
        const ReviewState& review, const AppServices& services, const ReviewQuery& reviewQuery, const Lead& lead);

    // The lead's clean title, worked out once per title: thousands of rows are measured at every
    // change of the list.
    const QString& title(const Lead& lead) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Whether the title needs a second line at this width; measured once per title and width.
    bool twoLines(const QString& title, int width) const;
    static int titleWidth(int rowWidth, bool approved);
    QPixmap picture(const QString& symbol, const QColor& color, int size, qreal scale) const;

    struct Title {
        std::optional<QString> raw;
        std::optional<QString> quote;
        QString clean;
    };

    struct Heights {
        int titleLine;
        int sourceLine;
        int heading;
        int note;
    };

    const ReviewState& m_review;
    const AppServices& m_services;
    const ReviewQuery& m_reviewQuery;
    mutable std::optional<Heights> m_heights;
    mutable QHash<QString, Title> m_titles;
    mutable QHash<QString, QPixmap> m_pictures;
    mutable QHash<int, QHash<QString, bool>> m_lines;
};

} // namespace corvane
