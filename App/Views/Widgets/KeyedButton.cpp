/*
 * Shows a filled button whose title and key cap sit side by side as one centred group. The title
 * is painted here, while the cap is a child widget that paints itself. Sizing, placing and
 * painting each work out the same group, title width plus spacing plus cap width, so a change to
 * that sum has to be made in all three or the text and the cap drift apart.
 */
#include "Views/Widgets/KeyedButton.h"

#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/KeyCap.h"

#include <QPainter>

namespace corvane {

namespace {

constexpr qreal paddingX = 12;
constexpr qreal paddingY = 4;
constexpr qreal radius = 6;
constexpr qreal keySpacing = 8;

QFont titleFont()
{
    return systemFont(13, QFont::DemiBold);
}

} // namespace

KeyedButton::KeyedButton(const QString& title, const QString& key, QWidget* parent)
    : PrimaryButton(title, parent)
    , m_key(new KeyCap(key, true, this))
{
    // Mouse events over the cap go straight to the button beneath it.
    m_key->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize KeyedButton::sizeHint() const
{
    const QFontMetricsF text(titleFont());
    const QSize key = m_key->sizeHint();
    const qreal width = text.horizontalAdvance(shownText()) + keySpacing + key.width() + 2 * paddingX;
    const qreal height = std::max<qreal>(text.height(), key.height()) + 2 * paddingY;
    return { int(std::ceil(width)), int(std::ceil(height)) };
}

void KeyedButton::resizeEvent(QResizeEvent* event)
{
    PrimaryButton::resizeEvent(event);
    placeKey();
}

void KeyedButton::placeKey()
{
    const QSize key = m_key->sizeHint();
    const qreal group = QFontMetricsF(titleFont()).horizontalAdvance(shownText()) + keySpacing + key.width();
    // The cap takes the right end of the group: 200 wide, with a 60 title and a 20 cap, the group
    // is 88, starts at 56 and puts the cap at 124.
    const qreal x = (width() - group) / 2 + group - key.width();
    m_key->setGeometry(int(x), (height() - key.height()) / 2, key.width(), key.height());
}

void KeyedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), radius), fillColor());
    const QFontMetricsF text(titleFont());
    const qreal group = text.horizontalAdvance(shownText()) + keySpacing + m_key->sizeHint().width();
    painter.setFont(titleFont());
    painter.setPen(textColor());
    painter.drawText(QRectF((width() - group) / 2, 0, text.horizontalAdvance(shownText()) + 1, height()),
        Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace corvane
