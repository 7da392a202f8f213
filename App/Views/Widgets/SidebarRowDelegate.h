#pragma once

#include <QStyledItemDelegate>
#include <optional>

namespace corvane {

// A row of a sidebar list: its symbol in the accent colour, its title and, where the list has
// badges, the count at the trailing edge while above 0; the chosen row sits on a rounded fill,
// the row under the pointer on a fainter one. The symbol's name and the count are item data.
class SidebarRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 30;

    SidebarRowDelegate(int symbolRole, std::optional<int> badgeRole, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_symbolRole;
    std::optional<int> m_badgeRole;
};

} // namespace corvane
