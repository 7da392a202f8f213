#pragma once

#include <QProxyStyle>

namespace corvane {

// The application's style: Fusion, with two changes.
// - Every standard push button (and the face of a drop-down list) is drawn in the brand's colours:
//   a rounded face on the button colour with a loud hairline border, lighter under the pointer and
//   when pressed, and a ring in the accent colour while it has the keyboard's focus. A default
//   button gets no ring of its own: a place's main action says so by being a primary button.
// - Its standard icons are read from their image files only when first drawn or measured. Reading
//   one image file of an unknown kind loads every image format plugin to ask it, and the menu bar
//   asks for its overflow button's icon when it is made, though that button is hidden on all but
//   the narrowest window.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Takes `base` (Fusion) as its own.
    explicit AppStyle(QStyle* base);

    static constexpr qreal buttonRadius = 6;

    // A standard button is its title with the primary button's padding around it, without the
    // wide minimum of the base style, so a row of them fits where the titles do.
    static constexpr int buttonPadding = 12;

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
    QSize sizeFromContents(
        ContentsType type, const QStyleOption* option, const QSize& contents, const QWidget* widget) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
};

} // namespace corvane
