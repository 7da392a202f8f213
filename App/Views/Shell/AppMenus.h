#pragma once

#include <QCoroTask>
#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace corvane {

class AccountState;
class FindController;
class FounderController;
class NavigationState;
class NoticeState;
class PostingState;
class ReviewSync;
class ReviewQuery;
class ReviewState;
class SettingsController;
struct AppServices;

// The main menu of the window: the application's menu, View, Go, Posting and Help. Every item acts
// on the model; titles and enabled states follow the model as it changes. Linux has no
// application menu of the platform's own, so ours also carries Close Window and Quit.
class AppMenus : public QObject {
    Q_OBJECT
public:
    // What the menus ask of the window and the application around them.
    struct Hooks {
        std::function<void()> quit;
        std::function<void()> closeWindow;
        std::function<void()> toggleSidebar;
        std::function<bool()> sidebarShown;
    };

    AppMenus(AccountState& account, ReviewState& review, PostingState& postingState, NoticeState& notices,
        NavigationState& navigation, const AppServices& services, const ReviewQuery& reviewQuery,
        ReviewSync& reviewSync, FindController& findController, FounderController& founderController,
        SettingsController& settingsController, QMenuBar* bar, Hooks hooks, QObject* parent = nullptr);

    QAction* update() const { return m_update; }
    QAction* refresh() const { return m_refresh; }
    QAction* settings() const { return m_settings; }
    QAction* closeWindow() const { return m_close; }
    QAction* quit() const { return m_quit; }
    QAction* sidebar() const { return m_sidebar; }
    QAction* review() const { return m_review; }
    QAction* sent() const { return m_sent; }
    QAction* product() const { return m_product; }
    QAction* find() const { return m_find; }
    QAction* addProduct() const { return m_addProduct; }
    QAction* pause() const { return m_pause; }
    QAction* sendAll() const { return m_sendAll; }
    QAction* tutorial() const { return m_tutorial; }
    QAction* terms() const { return m_terms; }

    // Works titles and enabled states out again from the model.
    void follow();
    // The update item: installs a known newer version, else checks and says what it found.
    QCoro::Task<void> checkOrInstall();

private:
    QAction* add(QMenu* menu, const QString& title, const QKeySequence& keys, std::function<void()> action);

    AccountState& m_account;
    ReviewState& m_reviewState;
    PostingState& m_posting;
    NoticeState& m_notices;
    NavigationState& m_navigation;
    const AppServices& m_services;
    ReviewSync& m_reviewSync;
    FindController& m_findController;
    FounderController& m_founderController;
    SettingsController& m_settingsController;
    Hooks m_hooks;
    QAction* m_update;
    QAction* m_refresh;
    QAction* m_settings;
    QAction* m_close;
    QAction* m_quit;
    QAction* m_sidebar;
    QAction* m_review;
    QAction* m_sent;
    QAction* m_product;
    QAction* m_find;
    QAction* m_addProduct;
    QAction* m_pause;
    QAction* m_sendAll;
    QAction* m_tutorial;
    QAction* m_terms;
};

} // namespace corvane
