#include "Views/Theme/Fonts.h"

#include <QGuiApplication>
#include <QTextLayout>
#include <array>

namespace corvane {

namespace {

struct StyleMetrics {
    qreal size;
    QFont::Weight weight;
};

// In TextStyle order. Body text is 13 points; headings step up and notes step down from there.
constexpr std::array<StyleMetrics, 11> styles = { {
    { 26, QFont::Normal }, // largeTitle
    { 22, QFont::Normal }, // title
    { 17, QFont::Normal }, // title2
    { 15, QFont::Normal }, // title3
    { 13, QFont::Bold }, // headline
    { 13, QFont::Normal }, // body
    { 12, QFont::Normal }, // callout
    { 11, QFont::Normal }, // subheadline
    { 10, QFont::Normal }, // footnote
    { 10, QFont::Normal }, // caption
    { 10, QFont::Medium }, // caption2
} };

const StyleMetrics& metrics(TextStyle style)
{
    return styles[static_cast<size_t>(style)];
}

} // namespace

QFont systemFont(qreal size, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    // Qt's typographic points are 1/72 inch on a 96-dpi logical screen; ours are pixels.
    font.setPointSizeF(size * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

QFont font(TextStyle style)
{
    return systemFont(metrics(style).size, metrics(style).weight);
}

qreal pointSize(TextStyle style)
{
    return metrics(style).size;
}

QStringList wrappedRows(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList rows;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        rows.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return rows;
}

} // namespace corvane
