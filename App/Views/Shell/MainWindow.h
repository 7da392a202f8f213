#pragma once

#include "Model/ModelTypes.h"
#include "Views/Shell/Screens.h"

#include <QMainWindow>
#include <QPointer>
#include <array>

class QSplitter;
class QStackedWidget;
class QVBoxLayout;
class QVariantAnimation;

namespace corvane {

class AppModel;
class CommandBanner;
class PausedBanner;
class StoreBanner;
class SheetHost;
class Sidebar;
class TestModeBanner;
class ToastView;

// The application's one main window. Its content is chosen from the model: the sign-in screens
// while signed out (or while the switch that forces them is on), the first-product screen once a
// refresh found no product, otherwise the signed-in window: the sidebar, the banners, the current
// screen, the Claude panel and the tutorial dock, with every sheet the model asks for. The toast
// lies over all of them.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    enum class Root { onboarding, firstProduct, main };
    // When the window picks its content: as it is made, or at `chooseRoot` (or the first change
    // of the model that bears on it), for a window made before the model has read its key.
    enum class RootChoice { atOnce, atLaunch };

    static constexpr QSize minimumWindow{ 1000, 640 };
    static constexpr QSize defaultWindow{ 1280, 820 };

    MainWindow(AppModel& model, Screens screens, QWidget* parent = nullptr, RootChoice choice = RootChoice::atOnce);
    ~MainWindow() override;

    // Which content the model calls for now.
    static Root rootFor(const AppModel& model);
    Root root() const { return m_root; }
    // Shows the content the model calls for now.
    void chooseRoot();
    // Builds a content ahead, without showing it, so that showing it later costs nothing.
    void prepare(Root root);

    // Shows the window on a screen (when it is another one) and brings it in front with focus.
    void showOn(Screen screen);
    void bringForward();

    bool sidebarShown() const;
    void toggleSidebar();

    Sidebar* sidebar() const { return m_sidebar; }
    // Null until the model first has a toast to show.
    ToastView* toast() const { return m_toast; }
    SheetHost* sheets() const { return m_sheets; }
    TestModeBanner* testModeBanner() const { return m_testBanner; }
    PausedBanner* pausedBanner() const { return m_pausedBanner; }
    StoreBanner* storeBanner() const { return m_storeBanner; }
    CommandBanner* commandBanner() const { return m_commandBanner; }
    // The widget of the content now shown (the root's, or the current screen's in the main window).
    QWidget* rootWidget() const;
    QWidget* screenWidget() const;
    QWidget* sidebarWidget() const;
    QWidget* claudePanel() const { return m_claudePanel; }
    // How far the Claude panel has come in from the trailing edge: 0 out of sight, 1 in place.
    qreal claudePanelArrival() const { return m_panelArrival; }
    QVariantAnimation& claudePanelMotion() const { return *m_panelMotion; }
    QWidget* tutorialDock() const { return m_dock; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followRoot();
    QWidget* rootPage(Root root);
    void makeToast();
    void buildMain();
    void followScreen();
    void followPanels();
    void placeDock();
    void placePanel();
    void setPanelArrival(qreal arrival);
    void becameActive();
    QWidget* screenPage(Screen screen);
    void saveGeometry();
    // Puts the banners that tell of the whole window (the store notice, a command to run) where
    // the content now shown has its banners.
    void placeWindowBanners();

    AppModel& m_model;
    Screens m_screens;
    Root m_root = Root::main;
    QVBoxLayout* m_centralColumn;
    QStackedWidget* m_roots;
    std::array<QWidget*, 3> m_rootPages{};
    QSplitter* m_split = nullptr;
    QStackedWidget* m_sidebars = nullptr;
    Sidebar* m_sidebar = nullptr;
    QWidget* m_settingsSidebar = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentColumn = nullptr;
    TestModeBanner* m_testBanner = nullptr;
    PausedBanner* m_pausedBanner = nullptr;
    StoreBanner* m_storeBanner = nullptr;
    CommandBanner* m_commandBanner = nullptr;
    QStackedWidget* m_screenStack = nullptr;
    std::array<QWidget*, 4> m_screenPages{};
    QWidget* m_panelHolder = nullptr;
    QWidget* m_panelDivider = nullptr;
    QWidget* m_claudePanel = nullptr;
    QVariantAnimation* m_panelMotion = nullptr;
    qreal m_panelArrival = 0;
    QWidget* m_dock = nullptr;
    ToastView* m_toast = nullptr;
    SheetHost* m_sheets;
};

} // namespace corvane
