/*
 * Builds a selectable row from child widgets: a mark on the left and a column of title and detail
 * beside it. The children paint themselves, and the row paints only the card behind them. Whether
 * it is on lives in m_on, apart from QAbstractButton's checked state, and a click does not change
 * it here: it changes only through setOn, which updates the mark and the card together.
 */
#include "Views/Widgets/RadioRow.h"

#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane {

RadioRow::RadioRow(const QString& title, const QString& detail, Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
    , m_mark(new SymbolView(QStringLiteral("circle"), look.markSize, Brand::borderLoud))
    , m_detail(new TextLabel(detail, systemFont(look.detailSize), Brand::muted))
{
    // Kept as the button's own text, though paintEvent does not draw it; the visible title is the
    // label below.
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_detail->setWordWrap(true);
    m_detail->setHidden(detail.isEmpty());
    auto* titleLabel = new TextLabel(title, systemFont(look.titleSize, QFont::DemiBold), Brand::text);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(look.lineSpacing);
    texts->addWidget(titleLabel);
    texts->addWidget(m_detail);
    auto* layout = new QHBoxLayout(this);
    const int padding = look.card ? 14 : 0;
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(look.spacing);
    layout->addWidget(m_mark, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    // Lets clicks through to the row, so a press on the mark or on a label counts as a press on
    // the button.
    for (QWidget* child :
        { static_cast<QWidget*>(m_mark), static_cast<QWidget*>(titleLabel), static_cast<QWidget*>(m_detail) })
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RadioRow::setOn(bool on)
{
    m_on = on;
    m_mark->setSymbol(on ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"));
    m_mark->setTint(on ? Brand::accent : Brand::borderLoud);
    update();
}

void RadioRow::setDetail(const QString& detail)
{
    m_detail->setText(detail);
    // A hidden label takes no room in the layout, so an empty detail leaves no blank line.
    m_detail->setHidden(detail.isEmpty());
}

QString RadioRow::detail() const
{
    return m_detail->text();
}

void RadioRow::paintEvent(QPaintEvent*)
{
    if (!m_look.card)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    painter.fillPath(continuousRoundedRect(area, 10), m_on ? Brand::selectedBg() : Brand::surface());
    const qreal width = m_on ? 1.5 : 1;
    // Keeps the outline inside the widget: when on, 1.5 wide gives inset 0.75 and radius 9.25;
    // when off, 1 wide gives 0.5 and 9.5.
    const qreal half = width / 2;
    painter.setPen(QPen(m_on ? Brand::selected() : Brand::border(), width));
    painter.drawPath(continuousRoundedRect(area.adjusted(half, half, -half, -half), 10 - half));
}

} // namespace corvane
