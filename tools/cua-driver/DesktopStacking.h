#pragma once

#include <QObject>
#include <QtGlobal>
#include <memory>
#include <optional>

// The stacking of a browser's windows on an X desktop with a window manager. A browser maps a new
// window on top of the others even when it leaves the keyboard with the user, so the driver puts
// the windows it opens back under the window the user works in. Nothing here acts without an X
// display and a window manager that lists its windows.
namespace corvane::stacking {

// How many managed windows the process has, or none when no window manager lists them.
std::optional<int> windowCount(qint64 pid);

// For as long as it lives, restacks each window of the process that is above the active window
// just under it, the moment the window manager changes the stacking or the active window: a window
// the browser maps, or raises a moment later, goes under the user's work before it has drawn
// anything. Leaves everything alone when the active window is the process's own, or there is none;
// watches nothing without an X display.
class KeepUnder : public QObject {
public:
    explicit KeepUnder(qint64 pid, QObject* parent = nullptr);
    ~KeepUnder() override;

    // Restacks now, whatever changed.
    void now();

private:
    void drain();
    // Takes every announcement that arrived; true when one was of the stacking or the active
    // window.
    bool changed();

    struct Watch;
    std::unique_ptr<Watch> m_watch;
    qint64 m_pid;
};

} // namespace corvane::stacking
