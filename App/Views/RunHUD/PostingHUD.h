#pragma once

#include "Core/Site.h"
#include "Model/Ports/PostingPanel.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace corvane {

class PlatformIcon;

// What the posting panel shows.
struct HUDState {
    Site site = Site::reddit;
    QString title;
    QString step;
    QString browser;
    bool operator==(const HUDState&) const = default;
};

// The panel's content: the site's icon and three single lines (what is being posted where, the
// thread's title, and a request not to click in the browser) on a translucent rounded card.
class HUDView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 340;
    static constexpr int panelHeight = 86;

    explicit HUDView(QWidget* parent = nullptr);

    const HUDState& state() const { return m_state; }
    void setState(const HUDState& state);
    // The three lines as drawn before cutting to width.
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HUDState m_state;
    PlatformIcon* m_icon;
};

// The floating panel in the top-right corner of the screen the user works on, while a run types
// into their browser. It never takes focus, never brings the application forward, and lets every
// click through to the windows below it, so the user can go on working elsewhere.
//
// On X11 the window asks not to be focused and has an empty input shape, so clicks fall through;
// a Wayland compositor decides where a window goes and does not let a client place itself, so
// there the panel shows wherever the compositor puts it, still without focus or input. On X11 it
// is also on every virtual desktop.
class PostingHUD : public PostingPanel {
public:
    PostingHUD();
    ~PostingHUD() override;

    void show(Site site, const QString& title, const QString& step, const QString& browser) override;
    void hide() override;

    // The panel window, once made.
    HUDView* panel() const { return m_panel.get(); }

private:
    std::unique_ptr<HUDView> m_panel;
};

} // namespace corvane
