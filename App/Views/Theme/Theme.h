#pragma once

#include "Views/Theme/Brand.h"

#include <QObject>
#include <functional>

namespace corvane {

// Decides the look in force and puts it on the whole application: the Fusion style with the brand
// palette, light or dark. The look follows the desktop's preference unless the user forces one,
// and a change repaints every open window at once. One Theme exists at a time.
class Theme : public QObject {
    Q_OBJECT
public:
    enum class Appearance { system, light, dark };

    // `desktopDark` says whether the desktop prefers the dark look; without it there is no
    // desktop preference, so the light look.
    explicit Theme(std::function<bool()> desktopDark, QObject* parent = nullptr);

    Appearance appearance() const { return m_appearance; }
    void setAppearance(Appearance appearance);
    Scheme scheme() const { return m_scheme; }
    // The desktop's preference changed: the look follows it unless the user forced one.
    void followDesktop();

Q_SIGNALS:
    void schemeChanged(corvane::Scheme scheme);

private:
    Scheme wanted() const;
    void apply(Scheme scheme);

    std::function<bool()> m_desktopDark;
    Appearance m_appearance = Appearance::system;
    Scheme m_scheme = Scheme::light;
};

} // namespace corvane
