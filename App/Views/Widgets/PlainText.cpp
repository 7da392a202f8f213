/*
 * Shows text literally in a label whose colour comes from a Tint that is asked again when the
 * scheme has changed. The colour is copied into the palette along with a note of its scheme, and
 * each paint compares that note with the present scheme first. Sizes come from QLabel with their
 * height capped by the line limit, but an eliding label works out its own minimum and draws its
 * own text. Two free functions prepare strings for tool tips and for titles with shortcut marks.
 */
#include "Views/Widgets/PlainText.h"

#include "Views/Theme/SystemColors.h"

#include <QEvent>
#include <QPainter>
#include <QTextDocument>

namespace corvane {

TextLabel::TextLabel(const QString& text, const QFont& font, Tint tint, QWidget* parent)
    : QLabel(parent)
    , m_tint(tint)
{
    // Set before the text, because QLabel's default format guesses whether a string is markup.
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    applyTint();
}

void TextLabel::setTint(Tint tint)
{
    m_tint = tint;
    applyTint();
}

// Calls the tint without checking it, so a label needs a tint that can be called.
void TextLabel::applyTint()
{
    m_scheme = Brand::scheme();
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_tint());
    palette.setColor(QPalette::Text, m_tint());
    setPalette(palette);
}

void TextLabel::setElide(Qt::TextElideMode mode)
{
    m_elide = mode;
    setWordWrap(false);
    updateGeometry();
    update();
}

void TextLabel::setMaxLines(int lines)
{
    m_maxLines = lines;
    setWordWrap(true);
    updateGeometry();
    update();
}

int TextLabel::limitHeight(int height) const
{
    if (m_maxLines <= 0)
        return height;
    const QMargins margins = contentsMargins();
    // With a line spacing of 16, two lines and no margins, a height of 48 is cut to 32 and one of
    // 16 is kept.
    const int most = fontMetrics().lineSpacing() * m_maxLines + margins.top() + margins.bottom();
    return std::min(height, most);
}

QSize TextLabel::sizeHint() const
{
    QSize size = QLabel::sizeHint();
    size.setHeight(limitHeight(size.height()));
    return size;
}

QSize TextLabel::minimumSizeHint() const
{
    if (m_elide == Qt::ElideNone) {
        QSize size = QLabel::minimumSizeHint();
        size.setHeight(limitHeight(size.height()));
        return size;
    }
    // Cut text may shrink to almost nothing; its height stays one line.
    const QMargins margins = contentsMargins();
    return { margins.left() + margins.right() + fontMetrics().horizontalAdvance(QStringLiteral("\u2026")),
        fontMetrics().height() + margins.top() + margins.bottom() };
}

bool TextLabel::hasHeightForWidth() const
{
    // Elided text is a single line, so its height does not depend on the width.
    return m_elide == Qt::ElideNone && QLabel::hasHeightForWidth();
}

int TextLabel::heightForWidth(int width) const
{
    return limitHeight(QLabel::heightForWidth(width));
}

void TextLabel::paintEvent(QPaintEvent* event)
{
    // The look changed since the colour was set: every window is drawn again then, so the
    // colour is brought up to date here, before the text is drawn.
    if (m_scheme != Brand::scheme())
        applyTint();
    if (m_elide == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(text(), m_elide, area.width());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
}

QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString mnemonicSafe(const QString& text)
{
    QString safe = text;
    // "Q&A" becomes "Q&&A", which Qt shows as "Q&A". Apply it once: a second pass doubles the
    // marks again.
    safe.replace(u'&', QStringLiteral("&&"));
    return safe;
}

} // namespace corvane
