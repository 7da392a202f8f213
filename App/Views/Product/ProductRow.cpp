/*
 * Builds one clickable row out of child labels and symbols, with the button base class supplying
 * press, focus and click handling. The constructor settles all content and lets the mouse through
 * the children, so a press anywhere reaches the row; paintEvent then adds nothing but a wash
 * behind them.
 */
#include "Views/Product/ProductRow.h"

#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr int symbolBox = 26;
constexpr int spacing = 12;
constexpr int verticalPadding = 3;

} // namespace

ProductRow::ProductRow(
    const QString& symbol, const QString& title, const QString& subtitle, bool external, QWidget* parent)
    : QAbstractButton(parent)
    , m_external(external)
    , m_subtitle(new TextLabel(subtitle, corvane::font(TextStyle::subheadline), Tints::secondary))
{
    // paintEvent doesn't draw the button's own text. The title is seen through titleLabel, and
    // this copy lets text() answer with it.
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the row but a click doesn't focus it, so no focus wash stays behind after the
    // mouse is released.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* icon = new SymbolView(symbol, pointSize(TextStyle::title3), Brand::accent);
    // One width for every symbol keeps the titles of stacked rows in line.
    icon->setFixedWidth(symbolBox);
    auto* titleLabel = new TextLabel(title, corvane::font(TextStyle::body));
    m_subtitle->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(titleLabel);
    texts->addWidget(m_subtitle);
    auto* trailing = new SymbolView(external ? QStringLiteral("arrow.up.right") : QStringLiteral("chevron.right"),
        pointSize(TextStyle::caption), Tints::tertiary);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    layout->setSpacing(spacing);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    // The pieces only show; the row itself is the button.
    for (QWidget* child : { static_cast<QWidget*>(icon), static_cast<QWidget*>(titleLabel),
             static_cast<QWidget*>(m_subtitle), static_cast<QWidget*>(trailing) })
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString ProductRow::subtitle() const
{
    return m_subtitle->text();
}

void ProductRow::paintEvent(QPaintEvent*)
{
    // Pressed wins over focused: 0.12 while down, 0.06 with focus alone, and nothing painted
    // otherwise.
    if (!isDown() && !hasFocus())
        return;
    QPainter painter(this);
    QColor wash = Tints::secondary();
    wash.setAlphaF(isDown() ? 0.12f : 0.06f);
    painter.fillRect(rect(), wash);
}

} // namespace corvane
