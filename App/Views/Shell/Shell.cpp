#include "Shell/Shell.h"

#include "Model/AppModel.h"
#include "Platform/Notifier.h"
#include "Shell/AppDelegate.h"
#include "Shell/AppMenus.h"
#include "Shell/MainWindow.h"
#include "Shell/ShellDesktop.h"
#include "Shell/ShellTexts.h"
#include "Shell/TrayIcon.h"
#include "Theme/Theme.h"

#include <QCloseEvent>
#include <QMenuBar>

namespace corvane {

namespace {

Theme::Appearance themeAppearance(Appearance appearance)
{
    switch (appearance) {
    case Appearance::light:
        return Theme::Appearance::light;
    case Appearance::dark:
        return Theme::Appearance::dark;
    case Appearance::system:
        break;
    }
    return Theme::Appearance::system;
}

} // namespace

Shell::Shell(AppModel& model, Screens screens, std::function<void()> exit, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_window(new MainWindow(model, std::move(screens)))
    , m_delegate(new AppDelegate(model, std::move(exit), this))
{
    const auto quit = [this] { m_delegate->requestQuit(); };
    m_menus = new AppMenus(model, m_window->menuBar(),
        AppMenus::Hooks{ quit, [this] { m_window->close(); }, [this] { m_window->toggleSidebar(); },
            [this] { return m_window->sidebarShown(); } },
        this);
    m_tray = new TrayIcon(model, TrayIcon::Hooks{ [this](Screen screen) { m_window->showOn(screen); }, quit }, this);
    // The window's place and size are kept for the next launch.
    connect(m_delegate, &AppDelegate::quitStepsDone, this, [this] {
        if (m_window->isVisible())
            m_window->close();
    });
    m_window->installEventFilter(this);
}

Shell::~Shell()
{
    // The menus' items and the tray's hooks point into the window: they go first.
    delete m_menus;
    delete m_tray;
    delete m_window;
}

void Shell::attach(ShellDesktop& desktop, Theme* theme)
{
    desktop.onBringToFront = [this] { m_window->bringForward(); };
    desktop.onQuit = [this] { m_delegate->requestQuit(); };
    desktop.onAppearance = [theme](Appearance appearance) {
        if (theme)
            theme->setAppearance(themeAppearance(appearance));
    };
}

void Shell::launch()
{
    m_tray->show();
    m_window->show();
    m_delegate->didFinishLaunching();
}

void Shell::raise()
{
    m_window->bringForward();
}

bool Shell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close && !m_delegate->isQuitting() && !TrayIcon::trayAvailable()
        && !m_toldStillRunning) {
        // Without a tray nothing on screen shows the application is still there.
        m_toldStillRunning = true;
        if (Notifier* notifier = m_model.services().notifier.get())
            notifier->post(ShellTexts::stillRunningTitle(), ShellTexts::stillRunningBody());
    }
    return false;
}

} // namespace corvane
