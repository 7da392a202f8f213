#pragma once

#include "Views/Theme/Brand.h"

#include <QObject>

namespace corvane {

class DesktopAppearance;

// Decides the look in force and puts it on the whole application: the Fusion style with the brand
// palette, light or dark. The look follows the desktop's preference unless the user forces one,
// and a change repaints every open window at once. One Theme exists at a time.
class Theme : public QObject {
    Q_OBJECT
public:
    enum class Appearance { system, light, dark };

    // `desktop` may be null: no desktop preference, so the light look.
    explicit Theme(DesktopAppearance* desktop, QObject* parent = nullptr);

    Appearance appearance() const { return m_appearance; }
    void setAppearance(Appearance appearance);
    Scheme scheme() const { return m_scheme; }

Q_SIGNALS:
    void schemeChanged(corvane::Scheme scheme);

private:
    Scheme wanted() const;
    void apply(Scheme scheme);

    DesktopAppearance* m_desktop;
    Appearance m_appearance = Appearance::system;
    Scheme m_scheme = Scheme::light;
};

} // namespace corvane
