#pragma once

#include "Core/Site.h"
#include "Model/Ports/PostingPanel.h"

#include <QPainterPath>
#include <QString>
#include <QTimer>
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
    // A step of the post is being worked in the browser now; otherwise the run is between posts.
    bool working = true;
    bool operator==(const HUDState&) const = default;
};

// The panel's content: the site's icon and three lines (what is being posted where, the thread's
// title, and a request not to click in the browser while a post is worked, or that nothing is
// typed there until the next one) on a rounded card. The title keeps to one
// line and is cut at its end; the other two are said whole, on as many rows as they take, and the
// card grows taller for them.
class HUDView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 340;
    // The height with one row for each line.
    static constexpr int panelHeight = 86;

    explicit HUDView(QWidget* parent = nullptr);

    const HUDState& state() const { return m_state; }
    void setState(const HUDState& state);
    // The three lines, whole.
    QStringList lines() const;
    // Each line as it is drawn: the rows it takes at the panel's width.
    QList<QStringList> rows() const;
    // Cuts the window to the card's rounded shape, for a desktop that shows see-through parts
    // black; or shows it whole again.
    void setCutToCard(bool cut);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPainterPath card() const;

    HUDState m_state;
    PlatformIcon* m_icon;
    bool m_cut = false;
};

// The floating panel in the top-right corner of the screen the user works on, while a run types
// into their browser. It never takes focus, never brings the application forward, and lets every
// click through to the windows below it, so the user can go on working elsewhere. Once up it stays
// up until the run ends, changing only what it says, so it neither blinks between posts nor loses
// its place.
//
// On X11 the window manager is left out: a managed window gets a frame that takes the clicks the
// window itself lets through, and on a desktop switch it is hidden. Unmanaged, with an empty input
// shape, the panel lets every click through, is never focused and stays in view on every desktop.
// On Wayland it is an ordinary window: the compositor decides where it goes, on which workspace,
// and whether it takes the focus, and Qt there cannot let clicks pass through a window.
class PostingHUD : public PostingPanel {
public:
    PostingHUD();
    ~PostingHUD() override;

    void show(Site site, const QString& title, const SendPhase& phase, const QString& browser) override;
    void hide() override;

    // The panel window, once made.
    HUDView* panel() const { return m_panel.get(); }

private:
    std::unique_ptr<HUDView> m_panel;
    HUDState m_state;
    SendPhase m_phase;
    // Keeps a "next, at … (in 12 min)" countdown true while the run waits.
    QTimer m_ticker;
};

} // namespace corvane
