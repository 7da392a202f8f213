#pragma once

#include <QProxyStyle>

namespace corvane {

// The application's style: Fusion, except that its standard icons are read from their image files
// only when first drawn or measured. Reading one image file of an unknown kind loads every image
// format plugin to ask it, and the menu bar asks for its overflow button's icon when it is made,
// though that button is hidden on all but the narrowest window.
class LazyIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Takes `base` (Fusion) as its own.
    explicit LazyIconStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
};

} // namespace corvane
