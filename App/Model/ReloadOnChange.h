#pragma once

#include <QObject>
#include <functional>

namespace corvane {

// Coalesces the changes of a view's inputs into one reload on the next turn of the event loop:
// a refresh that touches products, leads and approvals redraws a view once.
class ReloadOnChange : public QObject {
    Q_OBJECT
public:
    explicit ReloadOnChange(std::function<void()> reload, QObject* parent = nullptr);
    // Reloads soon; several calls before the reload make one.
    void schedule();
    // The view has just reloaded by itself: a reload asked for before is no longer needed.
    void reloaded() { m_pending = false; }

private:
    std::function<void()> m_reload;
    bool m_pending = false;
};

} // namespace corvane
