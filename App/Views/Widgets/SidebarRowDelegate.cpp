/*
 * Paints a list row from its item data in a fixed order: the fill, the symbol, the badge, then the
 * title. The badge comes before the title because its width decides where the title has to end.
 * All rows have the same height, so the size hint never looks at the item.
 */
#include "Views/Widgets/SidebarRowDelegate.h"

#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/SystemColors.h"

#include <QPainter>

namespace corvane {

namespace {

constexpr int rowInset = 8;
constexpr int symbolSide = 16;

} // namespace

SidebarRowDelegate::SidebarRowDelegate(int symbolRole, std::optional<int> badgeRole, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_symbolRole(symbolRole)
    , m_badgeRole(badgeRole)
{
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return { 180, rowHeight };
}

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view uses one painter for its rows, so the font, pen and render hint set here are put
    // back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // One pixel less above and below keeps the fills of neighbouring rows two pixels apart.
    const QRect area = option.rect.adjusted(0, 1, 0, -1);
    if (option.state & QStyle::State_Selected)
        painter->fillPath(continuousRoundedRect(QRectF(area), 6), systemColor(SystemColor::quaternaryLabel));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillPath(continuousRoundedRect(QRectF(area), 6), Brand::selectedBg());

    // The centre of an even height rounds up the page, and the added 1 makes up for it: in a row
    // 30 high starting at 0 the centre is 14, so the symbol covers 7 to 22, with 7 pixels free on
    // either side.
    const QRect symbol(area.left() + rowInset, area.center().y() - symbolSide / 2 + 1, symbolSide, symbolSide);
    Icons::icon(index.data(m_symbolRole).toString(), Brand::controlTint()).paint(painter, symbol);

    const QFont body = corvane::font(TextStyle::body);
    painter->setFont(body);
    painter->setPen(Brand::text());
    int right = area.right() - rowInset;
    // A list without a badge role and an item without a count both come out as 0, which draws no
    // pill.
    const int badge = m_badgeRole ? index.data(*m_badgeRole).toInt() : 0;
    if (badge > 0) {
        const QFont small = systemFont(pointSize(TextStyle::callout), QFont::Medium);
        const QString count = QString::number(badge);
        const QFontMetrics metrics(small);
        // A narrow count still gets a pill 20 wide: digits 7 wide would give 19, while digits 21
        // wide give 33.
        const int width = std::max(metrics.horizontalAdvance(count) + 12, 20);
        // The right edge of a QRect is its last pixel, so the added 1 makes the pill end exactly
        // at the inset.
        const QRect pill(right - width + 1, area.center().y() - 9, width, 18);
        painter->fillPath(continuousRoundedRect(QRectF(pill), 9), systemColor(SystemColor::quaternaryLabel));
        painter->setFont(small);
        // The count stands on its own pill, which on the chosen row lies on a second fill: in the
        // secondary colour it no longer read there.
        painter->setPen(Brand::text());
        painter->drawText(pill, Qt::AlignCenter, count);
        painter->setFont(body);
        painter->setPen(Brand::text());
        right = pill.left() - 6;
    }
    const int left = symbol.right() + 9;
    painter->drawText(QRect(left, area.top(), right - left, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
        index.data(Qt::DisplayRole).toString());
    painter->restore();
}

} // namespace corvane
