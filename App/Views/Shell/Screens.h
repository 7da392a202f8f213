#pragma once

#include "Views/Shell/ScreenPlace.h"

#include <QString>
#include <QWidget>
#include <array>
#include <functional>

namespace corvane {

class AppModel;

// How the main window gets the screens, panels and sheets that other parts of the application
// provide: one maker per place, called when the place is first shown. A place without a maker is
// not in this build; the window then shows the place plainly for what it is.
class Screens {
public:
    using Make = std::function<QWidget*(AppModel& model, QWidget* parent)>;

    // The makers this build has.
    static Screens built();

    void set(ScreenPlace place, Make make) { m_makers[size_t(place)] = std::move(make); }
    bool has(ScreenPlace place) const { return bool(m_makers[size_t(place)]); }
    // The place's widget, or a PendingPlace when this build has no maker for it.
    QWidget* make(ScreenPlace place, AppModel& model, QWidget* parent) const;

private:
    std::array<Make, screenPlaceCount> m_makers;
};

// The stand-in for a place this build lacks: the place's name and a line saying it is not here
// yet. No controls, so it cannot be taken for the real screen.
class PendingPlace : public QWidget {
    Q_OBJECT
public:
    PendingPlace(ScreenPlace place, QWidget* parent = nullptr);
    ScreenPlace place() const { return m_place; }

private:
    ScreenPlace m_place;
};

} // namespace corvane
