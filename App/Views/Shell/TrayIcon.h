#pragma once

#include "Model/ModelTypes.h"

#include <QIcon>
#include <QObject>
#include <functional>
#include <optional>

class QAction;
class QDateTime;
class QMenu;
class QSystemTrayIcon;

namespace corvane {

class ApprovedQueue;
class FindState;
class FounderController;
class NavigationState;
class NoticeState;
class PostingState;
class ReviewQuery;
class SettingsController;
struct AppServices;

// What the tray shows, worked out from the model.
struct TraySummary {
    QString symbol; // "pause.circle", "paperplane.fill" or "arrow.triangle.branch"
    int count = 0; // replies waiting for review
    QString accessible; // the tooltip: "Corvane", "Corvane, paused", "Corvane, 3 to review"
    QString headline;
    QString subline;
    int sendable = 0; // approved replies a run may take, of every product; 0: no Send item
    bool sendEnabled = false;
    bool paused = false;
    std::optional<QString> update;

    // `queue` null: there is no Send.
    static TraySummary of(const PostingState& posting, const ApprovedQueue* queue, const FindState& finding,
        const NoticeState& notices, const ReviewQuery& reviewQuery, const QDateTime& now);
    // Posts made in the seven days before `now`, in the mode (practice or not) now in force.
    static int postedThisWeek(const ReviewQuery& reviewQuery, const QDateTime& now);
};

// The application's icon in the desktop's tray (a StatusNotifierItem, or the older system tray),
// kept for as long as the application runs, also with the main window closed. Its icon shows
// whether posting is paused or running and how many replies wait; its menu gives the two-line
// summary, Review, Send and the short list of commands. A click on the icon opens the window.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Shows the main window on that screen and brings it forward.
        std::function<void(Screen)> open;
        std::function<void()> quit;
        // The main window is on the screen, where the model's toasts show.
        std::function<bool()> windowInSight;
    };

    TrayIcon(PostingState& posting, FindState& finding, NoticeState& notices, NavigationState& navigation,
        const AppServices& services, const ReviewQuery& reviewQuery, FounderController& founderController,
        SettingsController& settingsController, Hooks hooks, QObject* parent = nullptr);
    ~TrayIcon() override;

    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu; }
    const TraySummary& summary() const { return m_summary; }

    QAction* headlineItem() const { return m_headline; }
    QAction* sublineItem() const { return m_subline; }
    QAction* reviewItem() const { return m_review; }
    QAction* sendItem() const { return m_send; }
    QAction* updateItem() const { return m_update; }
    QAction* openItem() const { return m_open; }
    QAction* pauseItem() const { return m_pause; }
    QAction* settingsItem() const { return m_settings; }
    QAction* quitItem() const { return m_quit; }

    // Shows the icon in the tray; false (and nothing shown) when the desktop has no tray.
    bool show();
    static bool trayAvailable();

    // The icon for a symbol and a count: the mark on a dark tile, the count on a badge. Drawn at
    // each size when that size is asked for.
    static QIcon render(const QString& symbol, int count);

    void follow();

private:
    // Sends the approved replies of every product. The line the send answers is not shown; what
    // it tells in a toast reaches a user whose window is out of sight as a notification.
    void send();
    // What a toast said of a send or a run (why nothing was sent, why a run stopped), again as a
    // desktop notification when the window, where the toasts show, is out of sight.
    void tellOutOfSight(const QString& title, const QString& body);

    PostingState& m_posting;
    FindState& m_finding;
    NoticeState& m_notices;
    NavigationState& m_navigation;
    const AppServices& m_services;
    const ReviewQuery& m_reviewQuery;
    FounderController& m_founderController;
    SettingsController& m_settingsController;
    Hooks m_hooks;
    QSystemTrayIcon* m_icon;
    QMenu* m_menu;
    TraySummary m_summary;
    QString m_drawnSymbol;
    int m_drawnCount = -1;
    QAction* m_headline;
    QAction* m_subline;
    QAction* m_review;
    QAction* m_send;
    QAction* m_update;
    QAction* m_open;
    QAction* m_pause;
    QAction* m_settings;
    QAction* m_quit;
};

} // namespace corvane
