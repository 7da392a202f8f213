#include "Views/Shell/MainWindow.h"

#include "Core/DetachedTask.h"
#include "Model/AccountState.h"
#include "Model/AppModel.h"
#include "Model/FounderController.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/ClaudeAccess.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/ReviewState.h"
#include "Model/SettingsController.h"
#include "Platform/ReduceMotion.h"
#include "Views/ScreenParts.h"
#include "Views/Sheets/BannerModel.h"
#include "Views/Shell/SheetHost.h"
#include "Views/Shell/ShellTexts.h"
#include "Views/Shell/Sidebar.h"
#include "Views/Shell/ToastView.h"
#include "Views/Theme/Brand.h"
#include "Views/Widgets/Banners.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvane {

namespace {

constexpr int sidebarMin = 210;
constexpr int sidebarIdeal = 230;
constexpr int sidebarMax = 300;
constexpr int claudeWidth = 300;
constexpr int panelMotionMs = 250;
constexpr int dockInset = 16;

// The detail column's backdrop, drawn in the look in force.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Brand::bg()); }
};

// A hairline between the screen and the Claude panel.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Brand::border()); }
};

QCoro::Task<void> afterActivation(AppModel* model)
{
    co_await model->founderController().checkFounderMessages(false);
    if (ClaudeAccess* claude = model->services().posting.claude.get())
        co_await claude->recheckClaudeSignIn();
}

} // namespace

MainWindow::MainWindow(AppModel& model, Screens screens, QWidget* parent, RootChoice choice)
    : QMainWindow(parent)
    , m_model(model)
    , m_screens(std::move(screens))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(ShellTexts::appName());
    // Closing the window never ends the application by itself.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(minimumWindow);
    resize(defaultWindow);
    const QByteArray saved = model.settingsController().windowGeometry();
    if (!saved.isEmpty())
        restoreGeometry(saved);

    auto* central = new QWidget(this);
    m_centralColumn = new QVBoxLayout(central);
    m_centralColumn->setContentsMargins(0, 0, 0, 0);
    m_centralColumn->setSpacing(0);
    // What the stores could not save or read, and a command the user is asked to run by hand, are
    // told on whichever content shows: over the whole window on the sign-in and first-product
    // screens, in the detail column of the signed-in one.
    m_storeBanner = new StoreBanner(central);
    follow(m_storeBanner, model.notices(), model.settingsController());
    m_commandBanner = new CommandBanner(model.services().clipboard, central);
    follow(m_commandBanner, model.posting(), model.settingsController());
    m_roots = new QStackedWidget(central);
    m_centralColumn->addWidget(m_storeBanner);
    m_centralColumn->addWidget(m_commandBanner);
    m_centralColumn->addWidget(m_roots, 1);
    setCentralWidget(central);
    m_sheets = new SheetHost(model, m_screens, this);

    // Most launches never show a toast: it is made when the first one comes.
    connect(&model.notices(), &NoticeState::toastChanged, this, &MainWindow::makeToast);
    makeToast();
    connect(&model.account(), &AccountState::apiKeyChanged, this, &MainWindow::followRoot);
    connect(&model.review(), &ReviewState::lastRefreshChanged, this, &MainWindow::followRoot);
    connect(&model.review(), &ReviewState::productsChanged, this, &MainWindow::followRoot);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            becameActive();
    });
    if (choice == RootChoice::atOnce)
        followRoot();
}

MainWindow::~MainWindow() = default;

MainWindow::Root MainWindow::rootFor(const AppModel& model)
{
    // Read at every evaluation but not watched: a change shows at the next change of the model.
    const bool forced = model.settingsController().onboardingForced();
    if (!model.account().apiKey() || forced)
        return Root::onboarding;
    if (model.review().lastRefresh() && model.review().products().isEmpty())
        return Root::firstProduct;
    return Root::main;
}

void MainWindow::chooseRoot()
{
    followRoot();
}

void MainWindow::prepare(Root root)
{
    rootPage(root);
}

QWidget* MainWindow::rootPage(Root root)
{
    const auto index = size_t(root);
    if (!m_rootPages[index]) {
        if (root == Root::main) {
            buildMain();
        } else {
            const ScreenPlace place = root == Root::onboarding ? ScreenPlace::onboarding : ScreenPlace::firstProduct;
            m_rootPages[index] = m_screens.make(place, m_model, m_roots);
            m_roots->addWidget(m_rootPages[index]);
        }
    }
    return m_rootPages[index];
}

void MainWindow::followRoot()
{
    m_root = rootFor(m_model);
    m_roots->setCurrentWidget(rootPage(m_root));
    placeWindowBanners();
    // The sheets belong to the signed-in window.
    m_sheets->setActive(m_root == Root::main);
    if (m_toast)
        m_toast->raise();
}

void MainWindow::makeToast()
{
    if (m_toast || !m_model.notices().toast())
        return;
    // It shows the toast that called for it as it is made, and each one after.
    m_toast
        = new ToastView(m_model.notices(), m_model.reviewController(), m_model.settingsController(), centralWidget());
    m_toast->raise();
}

void MainWindow::buildMain()
{
    m_split = new QSplitter(Qt::Horizontal, m_roots);
    m_split->setObjectName(QStringLiteral("split"));
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);

    m_sidebars = new QStackedWidget(m_split);
    m_sidebars->setMinimumWidth(sidebarMin);
    m_sidebars->setMaximumWidth(sidebarMax);
    m_sidebar = new Sidebar(ScreenParts::of(m_model), m_sidebars);
    m_sidebars->addWidget(m_sidebar);

    auto* detail = new Backdrop(m_split);
    detail->setObjectName(QStringLiteral("detail"));
    auto* row = new QHBoxLayout(detail);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_content = new QWidget(detail);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_testBanner = new TestModeBanner(m_content);
    follow(m_testBanner, m_model.preferences());
    m_pausedBanner = new PausedBanner(m_content);
    follow(m_pausedBanner, m_model.posting(), m_model.services().posting.send.get());
    m_screenStack = new QStackedWidget(m_content);
    m_contentColumn = column;
    column->addWidget(m_testBanner);
    column->addWidget(m_pausedBanner);
    column->addWidget(m_screenStack, 1);
    row->addWidget(m_content, 1);
    // The divider and the Claude panel ride in a holder at the trailing edge, as wide as the part
    // of them that has come in: the panel keeps its width and slides in from the edge.
    m_panelHolder = new QWidget(detail);
    m_panelHolder->setObjectName(QStringLiteral("claudePanelHolder"));
    m_panelHolder->setFixedWidth(0);
    m_panelHolder->hide();
    m_panelDivider = new Divider(m_panelHolder);
    row->addWidget(m_panelHolder);
    m_panelHolder->installEventFilter(this);
    m_panelMotion = new QVariantAnimation(this);
    m_panelMotion->setDuration(panelMotionMs);
    m_panelMotion->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_panelMotion, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setPanelArrival(value.toReal()); });
    m_content->installEventFilter(this);

    m_split->addWidget(m_sidebars);
    m_split->addWidget(detail);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({ sidebarIdeal, std::max(width() - sidebarIdeal, 400) });

    m_rootPages[size_t(Root::main)] = m_split;
    m_roots->addWidget(m_split);

    connect(&m_model.navigation(), &NavigationState::screenChanged, this, &MainWindow::followScreen);
    for (auto signal : { &NavigationState::showClaudePanelChanged, &NavigationState::showTutorialDockChanged,
             &NavigationState::tutorialAvailableChanged })
        connect(&m_model.navigation(), signal, this, &MainWindow::followPanels);
    followScreen();
    followPanels();
}

void MainWindow::placeWindowBanners()
{
    QVBoxLayout* column = m_root == Root::main && m_contentColumn ? m_contentColumn : m_centralColumn;
    for (QWidget* banner : { static_cast<QWidget*>(m_storeBanner), static_cast<QWidget*>(m_commandBanner) }) {
        if (column->indexOf(banner) >= 0)
            continue;
        // Below the test-mode and paused banners in the signed-in window; above everything elsewhere.
        const bool visible = !banner->isHidden();
        for (QVBoxLayout* other : { m_centralColumn, m_contentColumn })
            if (other)
                other->removeWidget(banner);
        column->insertWidget(
            column == m_contentColumn ? column->indexOf(m_screenStack) : column->indexOf(m_roots), banner);
        banner->setVisible(visible);
    }
}

QWidget* MainWindow::screenPage(Screen screen)
{
    QWidget*& page = m_screenPages[size_t(screen)];
    if (!page) {
        static constexpr std::array<ScreenPlace, 4> places{ ScreenPlace::review, ScreenPlace::sent,
            ScreenPlace::product, ScreenPlace::settings };
        page = m_screens.make(places[size_t(screen)], m_model, m_screenStack);
        m_screenStack->addWidget(page);
    }
    return page;
}

void MainWindow::followScreen()
{
    const Screen screen = m_model.navigation().screen();
    if (screen == Screen::settings) {
        if (!m_settingsSidebar) {
            m_settingsSidebar = m_screens.make(ScreenPlace::settingsSidebar, m_model, m_sidebars);
            m_sidebars->addWidget(m_settingsSidebar);
        }
        m_sidebars->setCurrentWidget(m_settingsSidebar);
    } else {
        m_sidebars->setCurrentWidget(m_sidebar);
    }
    // Shortcuts of the sidebar (Ask Claude) only work while it is the one shown.
    m_sidebar->setEnabled(screen != Screen::settings);
    m_screenStack->setCurrentWidget(screenPage(screen));
}

void MainWindow::followPanels()
{
    const NavigationState& navigation = m_model.navigation();
    const bool panel = navigation.showClaudePanel();
    if (panel && !m_claudePanel) {
        m_claudePanel = m_screens.make(ScreenPlace::claudePanel, m_model, m_panelHolder);
        m_claudePanel->setFixedWidth(claudeWidth);
        placePanel();
    }
    const qreal target = panel ? 1 : 0;
    // Only a window on screen has an edge to come from; otherwise, or with less motion asked for,
    // the panel is simply there or gone.
    if (!isVisible() || reduceMotion(m_model.services())) {
        m_panelMotion->stop();
        setPanelArrival(target);
    } else if (target
        != (m_panelMotion->state() == QAbstractAnimation::Running ? m_panelMotion->endValue().toReal()
                                                                  : m_panelArrival)) {
        m_panelMotion->stop();
        setPanelArrival(m_panelArrival);
        m_panelMotion->setStartValue(m_panelArrival);
        m_panelMotion->setEndValue(target);
        m_panelMotion->start();
    }

    const bool dock = navigation.showTutorialDock() && navigation.tutorialAvailable();
    if (dock && !m_dock)
        m_dock = m_screens.make(ScreenPlace::tutorialDock, m_model, m_content);
    if (m_dock) {
        m_dock->setVisible(dock);
        placeDock();
    }
}

void MainWindow::setPanelArrival(qreal arrival)
{
    m_panelArrival = arrival;
    // Shown from the start of its way in; hidden only once it has gone all the way out, so it is
    // seen leaving.
    const bool shown = arrival > 0 || m_model.navigation().showClaudePanel();
    m_panelHolder->setFixedWidth(qRound(arrival * (claudeWidth + 1)));
    m_panelHolder->setVisible(shown);
    m_panelDivider->setVisible(shown);
    if (m_claudePanel)
        m_claudePanel->setVisible(shown);
    // Each step is laid out as it comes, not a turn of the loop later.
    if (QLayout* row = m_panelHolder->parentWidget()->layout()) {
        row->invalidate();
        row->activate();
    }
}

void MainWindow::placePanel()
{
    const int height = m_panelHolder->height();
    m_panelDivider->setGeometry(0, 0, 1, height);
    if (m_claudePanel)
        m_claudePanel->setGeometry(1, 0, claudeWidth, height);
}

void MainWindow::placeDock()
{
    if (!m_dock || !m_dock->isVisibleTo(m_content))
        return;
    const QSize size = m_dock->sizeHint().boundedTo(m_content->size() - QSize(2 * dockInset, 2 * dockInset));
    const int rest = m_content->height() - dockInset - size.height();
    // A dock on its way in or out sits lower by the part of the way still to go, down to below
    // the bottom edge.
    const QVariant arrival = m_dock->property("arrival");
    const qreal way = arrival.isValid() ? arrival.toReal() : 1.0;
    const int top = rest + qRound((1 - way) * (m_content->height() - rest));
    m_dock->setGeometry(dockInset, top, size.width(), size.height());
    m_dock->raise();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        placeDock();
    if (watched == m_panelHolder && event->type() == QEvent::Resize)
        placePanel();
    return QMainWindow::eventFilter(watched, event);
}

QWidget* MainWindow::rootWidget() const
{
    return m_roots->currentWidget();
}

QWidget* MainWindow::screenWidget() const
{
    return m_root == Root::main && m_screenStack ? m_screenStack->currentWidget() : nullptr;
}

QWidget* MainWindow::sidebarWidget() const
{
    return m_root == Root::main && m_sidebars ? m_sidebars->currentWidget() : nullptr;
}

bool MainWindow::sidebarShown() const
{
    return !m_sidebars || !m_sidebars->isHidden();
}

void MainWindow::toggleSidebar()
{
    if (m_sidebars)
        m_sidebars->setHidden(!m_sidebars->isHidden());
}

void MainWindow::showOn(Screen screen)
{
    m_model.settingsController().showScreen(screen);
    bringForward();
}

void MainWindow::bringForward()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::becameActive()
{
    // Only the signed-in window asks; the sign-in and first-product screens have nothing to check.
    if (m_root != Root::main)
        return;
    runDetached(afterActivation(&m_model), "The steps after activation");
}

void MainWindow::saveGeometry()
{
    m_model.settingsController().saveWindowGeometry(QMainWindow::saveGeometry());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing hides the window; the application goes on in the tray.
    saveGeometry();
    event->accept();
}

} // namespace corvane
