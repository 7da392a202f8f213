#include "Views/Shell/Shell.h"

#include "Core/DetachedTask.h"
#include "Model/AppModel.h"
#include "Model/Ports/Prompter.h"
#include "Model/PostingState.h"
#include "Model/StillCurrent.h"
#include "Views/Shell/AppDelegate.h"
#include "Views/Shell/AppMenus.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/ShellDesktop.h"
#include "Views/Shell/ShellTexts.h"
#include "Views/Shell/TrayIcon.h"
#include "Views/Theme/Theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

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

// A window that is shown but never exposed still gets its start-up work after this long.
constexpr int unpaintedWait = 2000;

// Emits `firstPainted` on the shell once any widget of the window has painted, after that frame
// is done (a zero timer runs after the paint that started it).
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(Shell* shell, QWidget* window)
        : QObject(shell)
        , m_shell(shell)
        , m_window(window)
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(unpaintedWait, this, &FirstPaintWatch::done);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, &FirstPaintWatch::done);
        }
        return false;
    }

private:
    void done()
    {
        if (m_done)
            return;
        m_done = true;
        qApp->removeEventFilter(this);
        Q_EMIT m_shell->firstPainted();
        deleteLater();
    }

    Shell* m_shell;
    QWidget* m_window;
    bool m_done = false;
};

// Keeping the window is the default: the run goes on undisturbed.
PromptQuestion quitDuringRunQuestion()
{
    return PromptQuestion{ ShellTexts::quitDuringRun(), ShellTexts::quitDuringRunDetail(),
        { ShellTexts::keepOpen(), ShellTexts::quit() }, PromptQuestion::Style::warning };
}

} // namespace

Shell::Shell(
    AppModel& model, Screens screens, std::function<void()> exit, QObject* parent, MainWindow::RootChoice rootChoice)
    : QObject(parent)
    , m_model(model)
    , m_window(new MainWindow(model, std::move(screens), nullptr, rootChoice))
    , m_delegate(new AppDelegate(model.settingsController(), model.startupController(), std::move(exit), this))
{
    const auto quit = [this] { m_delegate->requestQuit(); };
    m_menus = new AppMenus(model.account(), model.review(), model.posting(), model.notices(), model.navigation(),
        model.services(), model.reviewQuery(), model.reviewSync(), model.findController(), model.founderController(),
        model.settingsController(), m_window->menuBar(),
        AppMenus::Hooks{ quit, [this] { m_window->close(); }, [this] { m_window->toggleSidebar(); },
            [this] { return m_window->sidebarShown(); } },
        this);
    m_tray = new TrayIcon(model.posting(), model.finding(), model.notices(), model.navigation(), model.services(),
        model.reviewQuery(), model.founderController(), model.settingsController(),
        TrayIcon::Hooks{ [this](Screen screen) { m_window->showOn(screen); }, quit,
            [this] { return m_window->isVisible() && !m_window->isMinimized(); } },
        this);
    // The window's place and size are kept for the next launch.
    connect(m_delegate, &AppDelegate::quitStepsDone, this, [this] {
        if (m_window->isVisible())
            m_window->close();
    });
    m_window->installEventFilter(this);
    // The tray's icon comes right after the window's first picture: showing it may take a few
    // rounds with the desktop's tray.
    connect(this, &Shell::firstPainted, m_tray, &TrayIcon::show);
    connect(this, &Shell::firstPainted, m_delegate, &AppDelegate::didFinishLaunching);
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
    m_window->chooseRoot();
    new FirstPaintWatch(this, m_window);
    m_window->show();
}

void Shell::raise()
{
    m_window->bringForward();
}

bool Shell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close)
        return closingQuits(*static_cast<QCloseEvent*>(event));
    return false;
}

bool Shell::closingQuits(QCloseEvent& close)
{
    if (m_delegate->isQuitting() || TrayIcon::trayAvailable())
        return false;
    if (!m_model.posting().isSending()) {
        // The window closes as ever (its place is kept), then the quit steps follow.
        QTimer::singleShot(0, m_delegate, &AppDelegate::requestQuit);
        return false;
    }
    close.ignore();
    runDetached(askToQuitDuringRun(), "The question to quit during a run");
    return true;
}

QCoro::Task<void> Shell::askToQuitDuringRun()
{
    const std::shared_ptr<Prompter> prompter = m_model.services().prompter;
    if (!prompter || m_askingToQuit)
        co_return;
    const StillCurrent still = StillCurrent(this);
    m_askingToQuit = true;
    const int answer = co_await prompter->ask(quitDuringRunQuestion());
    if (!still)
        co_return;
    m_askingToQuit = false;
    if (answer == 1)
        m_delegate->requestQuit();
}

} // namespace corvane
