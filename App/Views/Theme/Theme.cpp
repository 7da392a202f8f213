#include "Views/Theme/Theme.h"

#include "Views/Theme/AppStyle.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace corvane {

Theme::Theme(std::function<bool()> desktopDark, QObject* parent)
    : QObject(parent)
    , m_desktopDark(std::move(desktopDark))
{
    QApplication::setStyle(new AppStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    m_scheme = wanted();
    Brand::setScheme(m_scheme);
    QApplication::setPalette(Brand::palette(m_scheme));
}

void Theme::setAppearance(Appearance appearance)
{
    m_appearance = appearance;
    apply(wanted());
}

void Theme::followDesktop()
{
    apply(wanted());
}

Scheme Theme::wanted() const
{
    switch (m_appearance) {
    case Appearance::light:
        return Scheme::light;
    case Appearance::dark:
        return Scheme::dark;
    case Appearance::system:
        break;
    }
    // No preference, or a preference we do not know, takes the light look.
    return m_desktopDark && m_desktopDark() ? Scheme::dark : Scheme::light;
}

void Theme::apply(Scheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    Brand::setScheme(scheme);
    QApplication::setPalette(Brand::palette(scheme));
    for (QWidget* widget : QApplication::allWidgets()) {
        // A widget styled by a style sheet keeps the whole palette it was polished with, so text
        // typed into it would stay in the old look's colour: it is polished again in the new one.
        if (QStyle* own = widget->style(); own != QApplication::style()) {
            own->unpolish(widget);
            own->polish(widget);
        }
        // Widgets that paint from the brand colours without using the palette still need a new frame.
        widget->update();
    }
    Q_EMIT schemeChanged(scheme);
}

} // namespace corvane
