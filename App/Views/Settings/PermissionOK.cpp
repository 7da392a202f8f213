/*
 * Paints a green check mark and the word for "allowed" side by side, at a size fixed by the font;
 * it holds no state and reacts to no input.
 */
#include "Views/Settings/PermissionOK.h"

#include "Views/Settings/SettingsTexts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/SystemColors.h"

#include <QPainter>

namespace corvane {

namespace {

constexpr int gap = 4;

QFont markFont()
{
    return systemFont(12.5, QFont::Medium);
}

} // namespace

PermissionOK::PermissionOK(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("permissionOK"));
    setAccessibleName(SettingsTexts::allowed());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PermissionOK::sizeHint() const
{
    const QFontMetrics metrics(markFont());
    // Reserves the full text height for the mark, though paintEvent() draws it 2 smaller. At a
    // height of 16 the mark is 14 wide and the text starts at 18, while 20 were counted, which
    // leaves 2 spare at the right.
    return { metrics.height() + gap + metrics.horizontalAdvance(SettingsTexts::allowed()), metrics.height() };
}

void PermissionOK::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor green = systemColor(SystemColor::green);
    const QFontMetrics metrics(markFont());
    const int side = metrics.height() - 2;
    Icons::icon(QStringLiteral("checkmark.circle.fill"), green)
        .paint(&painter, QRect(0, (height() - side) / 2, side, side));
    painter.setFont(markFont());
    painter.setPen(green);
    painter.drawText(QRect(side + gap, 0, width() - side - gap, height()), Qt::AlignLeft | Qt::AlignVCenter,
        SettingsTexts::allowed());
}

} // namespace corvane
