/*
 * Builds the window's menu bar and keeps its item titles and enabled states in step with the
 * model. The constructor makes the items, whose clicks go to controllers, ports or hooks, and then
 * wires the model's change signals through one ReloadOnChange to follow(), which works the titles
 * and states out afresh from what the model holds at that moment. Refresh and the update check are
 * coroutines, so their clicks start them detached and return without waiting for the result.
 */
#include "Views/Shell/AppMenus.h"

#include "Core/DetachedTask.h"
#include "Model/AccountState.h"
#include "Model/AppServices.h"
#include "Model/FindController.h"
#include "Model/FounderController.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/ApprovedQueue.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/SendControl.h"
#include "Model/PostingState.h"
#include "Model/ReloadOnChange.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Model/ReviewSync.h"
#include "Model/SettingsController.h"
#include "Model/StillCurrent.h"
#include "Views/Shell/ShellTexts.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace corvane {

AppMenus::AppMenus(AccountState& account, ReviewState& review, PostingState& postingState, NoticeState& notices,
    NavigationState& navigation, const AppServices& services, const ReviewQuery& reviewQuery, ReviewSync& reviewSync,
    FindController& findController, FounderController& founderController, SettingsController& settingsController,
    QMenuBar* bar, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_account(account)
    , m_reviewState(review)
    , m_posting(postingState)
    , m_notices(notices)
    , m_navigation(navigation)
    , m_services(services)
    , m_reviewSync(reviewSync)
    , m_findController(findController)
    , m_founderController(founderController)
    , m_settingsController(settingsController)
    , m_hooks(std::move(hooks))
{
    QMenu* app = bar->addMenu(ShellTexts::appMenu());
    m_update = add(
        app, ShellTexts::checkForUpdates(), {}, [this] { runDetached(checkOrInstall(), "Checking for updates"); });
    m_refresh = add(app, ShellTexts::refresh(), QKeySequence(Qt::CTRL | Qt::Key_R),
        [this] { runDetached(m_reviewSync.refresh(), "Refreshing from the menu"); });
    app->addSeparator();
    m_settings = add(app, ShellTexts::settings(), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        [this] { m_settingsController.openSettings(std::nullopt, std::nullopt); });
    // Qt's default role guesses from an item's text and may move a settings or quit item into a
    // platform's own menu; NoRole keeps it where it is added.
    m_settings->setMenuRole(QAction::NoRole);
    app->addSeparator();
    m_close = add(app, ShellTexts::closeWindow(), QKeySequence(Qt::CTRL | Qt::Key_W), [this] {
        // Hooks may be empty functions, and calling an empty std::function throws, so each is
        // tested first.
        if (m_hooks.closeWindow)
            m_hooks.closeWindow();
    });
    m_quit = add(app, ShellTexts::quit(), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        if (m_hooks.quit)
            m_hooks.quit();
    });
    m_quit->setMenuRole(QAction::NoRole);

    QMenu* view = bar->addMenu(ShellTexts::viewMenu());
    m_sidebar = add(view, ShellTexts::hideSidebar(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), [this] {
        if (m_hooks.toggleSidebar)
            m_hooks.toggleSidebar();
        // None of the signals watched below reports the sidebar, so its title is refreshed by hand
        // after the toggle.
        follow();
    });

    QMenu* go = bar->addMenu(ShellTexts::goMenu());
    m_review = add(go, ShellTexts::review(), QKeySequence(Qt::CTRL | Qt::Key_1),
        [this] { m_settingsController.showScreen(Screen::review); });
    m_sent = add(go, ShellTexts::sent(), QKeySequence(Qt::CTRL | Qt::Key_2),
        [this] { m_settingsController.showScreen(Screen::sent); });
    m_product = add(go, ShellTexts::product(), QKeySequence(Qt::CTRL | Qt::Key_3),
        [this] { m_settingsController.showScreen(Screen::product); });
    go->addSeparator();
    m_find = add(go, ShellTexts::findNewPeople(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
        [this] { m_findController.openFind(std::nullopt); });
    m_addProduct = add(go, ShellTexts::addAProduct(), {}, [this] { m_findController.openAddProduct(); });

    QMenu* posting = bar->addMenu(ShellTexts::postingMenu());
    m_pause = add(posting, ShellTexts::pausePosting(), QKeySequence(Qt::CTRL | Qt::Key_Period), [this] {
        // The port is looked up at each click, not when the menu is built, and without one the
        // click does nothing. The new value is the opposite of the model's current state, so one
        // item both pauses and resumes.
        if (SendControl* send = m_services.posting.send.get())
            send->setPaused(!m_posting.paused());
    });
    m_sendAll
        = add(posting, ShellTexts::sendAllApproved(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return), [this] {
              // The outcome line is not shown: what holds the send says so itself, in a sheet, a
              // "needs you" item or a toast.
              if (SendControl* send = m_services.posting.send.get())
                  send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
          });

    QMenu* help = bar->addMenu(ShellTexts::helpMenu());
    m_tutorial = add(help, ShellTexts::watchSetupVideo(), {}, [this] { m_founderController.openTutorialDock(); });
    m_terms = add(help, ShellTexts::termsOfService(), {},
        [this] { Desktop::open(m_services.desktop.get(), m_services.servers.terms()); });

    // A child of this object, and the receiver of the connections below, so they end with the
    // menus.
    auto* changes = new ReloadOnChange([this] { follow(); }, this);
    const auto watch
        = [changes](auto* object, auto signal) { connect(object, signal, changes, &ReloadOnChange::schedule); };
    watch(&reviewQuery, &ReviewQuery::changed);
    watch(&account, &AccountState::apiKeyChanged);
    watch(&notices, &NoticeState::updateAvailableChanged);
    watch(&postingState, &PostingState::pausedChanged);
    watch(&postingState, &PostingState::isSendingChanged);
    watch(&postingState, &PostingState::logVersionChanged);
    watch(&navigation, &NavigationState::tutorialAvailableChanged);
    // The item pointers have no initial value and follow() uses them unchecked, so this first call
    // must come after the last add(). It also picks up state that was set before the signals were
    // connected.
    follow();
}

QAction* AppMenus::add(QMenu* menu, const QString& title, const QKeySequence& keys, std::function<void()> action)
{
    QAction* item = menu->addAction(title);
    if (!keys.isEmpty()) {
        item->setShortcut(keys);
        // The window's shortcuts work wherever the focus is inside it.
        item->setShortcutContext(Qt::ApplicationShortcut);
    }
    // The item belongs to its menu, not to this object; naming this as the context drops the
    // connection when the menus go, before the captured pointer could dangle.
    connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
    return item;
}

void AppMenus::follow()
{
    const std::optional<QString>& newer = m_notices.updateAvailable();
    m_update->setText(newer ? ShellTexts::updateTo(*newer) : ShellTexts::checkForUpdates());

    const bool signedIn = m_account.apiKey().has_value();
    // Finding people needs a key and at least one product, adding a product only the key: signed
    // in with an empty list, Find is off and Add is on.
    m_find->setEnabled(signedIn && !m_reviewState.products().isEmpty());
    m_addProduct->setEnabled(signedIn);

    const bool paused = m_posting.paused();
    m_pause->setText(paused ? ShellTexts::resumePosting() : ShellTexts::pausePosting());
    const PostingPorts& posting = m_services.posting;
    m_pause->setEnabled(posting.send != nullptr);
    // The null checks stand before the queue is read because && stops at the first false. Both
    // ports, an unpaused and idle posting state and at least one sendable approved entry are
    // needed; pausing alone turns the item off.
    m_sendAll->setEnabled(!paused && !m_posting.isSending() && posting.send && posting.queue
        && !posting.queue->sendableApproved().isEmpty());

    m_tutorial->setEnabled(m_navigation.tutorialAvailable());
    if (m_hooks.sidebarShown)
        m_sidebar->setText(m_hooks.sidebarShown() ? ShellTexts::hideSidebar() : ShellTexts::showSidebar());
}

QCoro::Task<void> AppMenus::checkOrInstall()
{
    if (m_notices.updateAvailable()) {
        m_founderController.installUpdate();
        co_return;
    }
    // The window may close while the check waits: the answer is then for nobody.
    const StillCurrent menusHere(this);
    co_await m_founderController.checkForUpdate();
    // Comes before any member is touched again: if this object is gone, m_notices can no longer be
    // read, while menusHere lives in the coroutine's own frame.
    if (!menusHere)
        co_return;
    if (const std::optional<QString> newer = m_notices.updateAvailable())
        m_notices.say(ShellTexts::versionReady(*newer));
    else
        m_notices.say(ShellTexts::newestVersion());
}

} // namespace corvane
