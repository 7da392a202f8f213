#pragma once

#include "Model/ModelTypes.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/Screens.h"

#include <QCoroTask>
#include <QObject>
#include <functional>

class QCloseEvent;

namespace corvane {

class AppDelegate;
class AppMenus;
class AppModel;
class ShellDesktop;
class Theme;
class TrayIcon;

// The whole user interface around one model: the main window with its menus, the tray icon, and
// the launch and quit handling, wired to each other.
class Shell : public QObject {
    Q_OBJECT
public:
    // `exit`: ends the event loop once the quit steps are done.
    Shell(AppModel& model, Screens screens, std::function<void()> exit, QObject* parent = nullptr,
        MainWindow::RootChoice rootChoice = MainWindow::RootChoice::atOnce);
    ~Shell() override;

    MainWindow& window() const { return *m_window; }
    AppMenus& menus() const { return *m_menus; }
    TrayIcon& tray() const { return *m_tray; }
    AppDelegate& delegate() const { return *m_delegate; }

    // Gives the model's desktop the window, the look and the quit steps.
    void attach(ShellDesktop& desktop, Theme* theme);
    // Shows the window on the content the model calls for, then the tray icon once the window has
    // painted, and lets the model start then: nothing the model starts with holds up the first
    // picture.
    void launch();
    // Another launch asked for the window.
    void raise();

Q_SIGNALS:
    // The window painted its first frame after `launch` (or never painted within a while): the
    // moment for start-up work that can wait.
    void firstPainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Without a tray nothing would bring a closed window back: closing it quits, once the user
    // agrees when a run is posting.
    bool closingQuits(QCloseEvent& close);
    QCoro::Task<void> askToQuitDuringRun();

    AppModel& m_model;
    MainWindow* m_window;
    AppMenus* m_menus;
    TrayIcon* m_tray;
    AppDelegate* m_delegate;
    bool m_askingToQuit = false;
};

} // namespace corvane
