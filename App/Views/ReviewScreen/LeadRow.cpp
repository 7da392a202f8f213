/*
 * Measures and paints the three kinds of row in the lead list: headings, notes and leads.
 * sizeHint() and paint() have to agree on a lead's height, so both take the title from title(),
 * its width from titleWidth() and its line count from twoLines(). A change to a font, margin or
 * gap has to reach both methods, or texts will be cut off or overlap. Cleaned titles, line counts,
 * pictures and font heights are kept in mutable members that the const methods fill on first use.
 */
#include "Views/ReviewScreen/LeadRow.h"

#include "Model/AppServices.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/ReviewQueue.h"
#include "Views/ReviewScreen/ReviewListModel.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/PlatformIcon.h"
#include "Views/Theme/RelativeTime.h"
#include "Views/Widgets/PlainText.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextLayout>

namespace corvane {

namespace {

// Inset of the row's content from the list's edges, and the rounded selection behind it.
constexpr int insetX = 8;
constexpr int paddingX = 8;
constexpr int paddingY = 5;
constexpr int iconSize = 16;
constexpr int spacing = 10;
constexpr int lineGap = 3;
constexpr int checkSize = 14;
constexpr int checkGap = 4;

QFont titleFont()
{
    return systemFont(13, QFont::Medium);
}

QFont sourceFont()
{
    return systemFont(11.5);
}

QFont headingFont()
{
    return systemFont(11, QFont::DemiBold);
}

} // namespace

LeadRow::LeadRow(
    const ReviewState& review, const AppServices& services, const ReviewQuery& reviewQuery, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_review(review)
    , m_services(services)
    , m_reviewQuery(reviewQuery)
{
}

QString LeadRow::sourceLine(
    const ReviewState& review, const AppServices& services, const ReviewQuery& reviewQuery, const Lead& lead)
{
    QString line = ReviewQueue::sourceName(ReviewQueue::sourceKey(lead));
    // The product is named only when it tells rows apart: no product filter is set and there is
    // more than one product.
    if (!review.productFilter() && review.products().size() > 1) {
        if (const std::optional<Product> product = reviewQuery.product(lead.product_id))
            line += ReviewTexts::separator() + product->displayName();
    }
    // The creation date stands in only when posted_at is missing. If the chosen date turns out
    // empty, the line ends without a time.
    const std::optional<QDateTime> when = lead.posted_at ? lead.postedDate() : lead.createdDate();
    if (when)
        line += ReviewTexts::separator() + relative(when, *services.clock);
    return line;
}

QPixmap LeadRow::picture(const QString& symbol, const QColor& color, int size, qreal scale) const
{
    // Drawn once per symbol, colour and scale: a list draws the same few pictures on every row.
    const QString key
        = symbol + u'|' + color.name(QColor::HexArgb) + u'|' + QString::number(size) + u'|' + QString::number(scale);
    const auto found = m_pictures.constFind(key);
    if (found != m_pictures.constEnd())
        return *found;
    const QPixmap drawn = Icons::pixmap(symbol, color, QSize(size, size), scale);
    m_pictures.insert(key, drawn);
    return drawn;
}

// The entry is found by lead id but checked against the raw title and quote, so a lead whose text
// changed is cleaned again. The reference points into the cache: use it before calling title() for
// another lead, which may move the entries.
const QString& LeadRow::title(const Lead& lead) const
{
    Title& entry = m_titles[lead.id];
    if (entry.clean.isEmpty() || entry.raw != lead.title || entry.quote != lead.quote)
        entry = Title{ lead.title, lead.quote, lead.cleanTitle() };
    return entry.clean;
}

// A row 400 wide leaves 400 - 16 - 16 - 16 - 10 = 342 for the title, and 342 - 18 = 324 once
// approved, because the check mark and its gap are taken off. The floor of 20 keeps the width
// positive in a very narrow list.
int LeadRow::titleWidth(int rowWidth, bool approved)
{
    int width = rowWidth - 2 * insetX - 2 * paddingX - iconSize - spacing;
    if (approved)
        width -= checkGap + checkSize;
    return std::max(width, 20);
}

bool LeadRow::twoLines(const QString& title, int width) const
{
    // Kept per width: the list is measured at two widths, with and without its scroll bar.
    QHash<QString, bool>& lines = m_lines[width];
    const auto found = lines.constFind(title);
    if (found != lines.constEnd())
        return *found;
    // The title is measured as one unbroken line; one that is exactly as wide as the space still
    // counts as a single line.
    const bool two = QFontMetrics(titleFont()).horizontalAdvance(title) > width;
    lines.insert(title, two);
    return two;
}

QSize LeadRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* list = qobject_cast<const ReviewListModel*>(index.model());
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int rowWidth = view ? view->viewport()->width() : option.rect.width();
    // Measured once, at the first size request. The heading's extra 14 cover the 9 that paint()
    // leaves above its text (1 from the row's area, 8 from its own offset) and 5 below it.
    if (!m_heights) {
        const QFontMetrics title(titleFont());
        m_heights = Heights{ title.lineSpacing(), QFontMetrics(sourceFont()).height(),
            QFontMetrics(headingFont()).height() + 14,
            QFontMetrics(corvane::font(TextStyle::body)).height() + 2 * paddingY + 6 };
    }
    const ReviewListModel::Row& row = list->row(index.row());
    if (row.kind == ReviewListModel::Kind::heading)
        return { rowWidth, m_heights->heading };
    if (row.kind == ReviewListModel::Kind::note)
        return { rowWidth, m_heights->note };
    const int lines = twoLines(title(*row.lead), titleWidth(rowWidth, row.approved)) ? 2 : 1;
    // The closing 2 are the pixel paint() takes off at the top and at the bottom. With a title
    // line of 16 and a source line of 14, two lines give 5 + 32 + 3 + 14 + 5 + 2 = 61; paint()
    // takes off 2 and 10 and has the 49 it needs.
    return { rowWidth, paddingY + lines * m_heights->titleLine + lineGap + m_heights->sourceLine + paddingY + 2 };
}

void LeadRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* list = qobject_cast<const ReviewListModel*>(index.model());
    if (!list)
        return;
    const ReviewListModel::Row& row = list->row(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect area = option.rect.adjusted(insetX, 1, -insetX, -1);

    if (row.kind == ReviewListModel::Kind::heading) {
        painter->setFont(headingFont());
        painter->setPen(Tints::secondary());
        painter->drawText(area.adjusted(paddingX, 8, -paddingX, 0), Qt::AlignLeft | Qt::AlignTop, row.text);
        painter->restore();
        return;
    }
    if (row.kind == ReviewListModel::Kind::note) {
        painter->setFont(corvane::font(TextStyle::body));
        painter->setPen(Tints::secondary());
        painter->drawText(area.adjusted(paddingX, 0, -paddingX, 0), Qt::AlignLeft | Qt::AlignVCenter, row.text);
        painter->restore();
        return;
    }

    // The selection is filled first so that the icon and the texts land on top of it.
    if (option.state & QStyle::State_Selected)
        painter->fillPath(continuousRoundedRect(QRectF(area), 6), Brand::selectedBg());
    const QRect content = area.adjusted(paddingX, paddingY, -paddingX, -paddingY);

    const QString key = PlatformIcon::key(ReviewQueue::sourceKey(*row.lead));
    painter->drawPixmap(QPoint(content.left(), content.top() + 1),
        picture(QStringLiteral("logo-") + key, Brand::text(), iconSize, painter->device()->devicePixelRatioF()));

    const int textLeft = content.left() + iconSize + spacing;
    const int width = titleWidth(option.rect.width(), row.approved);
    const QFontMetrics titleMetrics(titleFont());
    const QString& titleText = title(*row.lead);
    const int lines = twoLines(titleText, width) ? 2 : 1;
    painter->setFont(titleFont());
    painter->setPen(Brand::text());
    QRect titleRect(textLeft, content.top(), width, lines * titleMetrics.lineSpacing());
    if (lines == 1) {
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, titleText);
    } else {
        // The first line as it wraps, the second cut where it no longer fits.
        QTextLayout layout(titleText, titleFont());
        layout.beginLayout();
        QTextLine first = layout.createLine();
        first.setLineWidth(width);
        layout.endLayout();
        // textLength() is the number of characters that went on the first line, so left(cut) and
        // mid(cut) split the title without losing or repeating one. trimmed() drops the space at
        // the break, which would otherwise indent the second line.
        const int cut = first.textLength();
        painter->drawText(QRect(titleRect.left(), titleRect.top(), width, titleMetrics.lineSpacing()),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, titleText.left(cut).trimmed());
        painter->drawText(
            QRect(titleRect.left(), titleRect.top() + titleMetrics.lineSpacing(), width, titleMetrics.lineSpacing()),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
            titleMetrics.elidedText(titleText.mid(cut).trimmed(), Qt::ElideRight, width));
    }

    const QFontMetrics source(sourceFont());
    painter->setFont(sourceFont());
    painter->setPen(Tints::secondary());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a title at top 10 with
    // height 32 has bottom 41, and the source line starts at 45.
    const QRect sourceRect(textLeft, titleRect.bottom() + 1 + lineGap, width, source.height());
    painter->drawText(sourceRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
        source.elidedText(sourceLine(m_review, m_services, m_reviewQuery, *row.lead), Qt::ElideRight, width));

    if (row.approved) {
        // right() is inclusive as well: with content ending at 99, the 14 wide mark starts at 86
        // and fills 86 to 99. This is the space titleWidth() kept free.
        painter->drawPixmap(QPoint(content.right() - checkSize + 1, content.top() + 1),
            picture(QStringLiteral("checkmark.circle.fill"), Brand::accent(), checkSize,
                painter->device()->devicePixelRatioF()));
    }
    painter->restore();
}

} // namespace corvane
