/*
 * Builds the first group of the posting page and keeps its rows in step with the preferences, the
 * posting state and the access ports. A control writes to a preference or a port, and the model's
 * change signals lead back into follow, which redraws the rows from what is stored. Slow
 * questions, such as whether a browser answers or a site is signed in, run as detached coroutines
 * that test a StillCurrent guard before they touch the page again. The builders must run before
 * the first redraw, because the redraw methods find rows and switches by title in maps the
 * builders fill.
 */
#include "Views/Settings/PostingSettings.h"

#include "Core/DetachedTask.h"
#include "Model/AppServices.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/AutoPosting.h"
#include "Model/Ports/BrowserAccess.h"
#include "Model/Ports/ClaudeAccess.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/SendControl.h"
#include "Model/Ports/SiteSignIns.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/StartupController.h"
#include "Model/StillCurrent.h"
#include "Platform/BrowserApp.h"
#include "Platform/BrowserOptions.h"
#include "Platform/PlatformTexts.h"
#include "Views/Settings/BlockedSiteRow.h"
#include "Views/Settings/PermissionOK.h"
#include "Views/Settings/SettingsGroup.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsSpot.h"
#include "Views/Settings/SettingsTexts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PopUpButton.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/Spinner.h"
#include "Views/Widgets/SwitchToggle.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Shares one set of values with the browser names in the picker, so comparing a value with this
// string is what tells the own window from an everyday browser.
const QString separateValue = QStringLiteral("cv");
// A browser takes a few seconds before it answers on its port; one that has not after this did not
// start as asked.
constexpr std::chrono::milliseconds browserStartLimit{ 15000 };

// The menu value of the stored choice: the everyday browser's name, or "cv" for the own window.
QString chosenValue(const BrowserChoice& choice)
{
    if (choice.kind() == BrowserChoice::Kind::corvaneProfile)
        return separateValue;
    // Keeps only what stands before a space and middle dot: "Name · More" has the cut at index 4
    // and gives "Name". A label without that mark has the index -1 and is used whole.
    const QString label = choice.label();
    const qsizetype cut = label.indexOf(QStringLiteral(" \u00B7"));
    return cut < 0 ? label : label.left(cut);
}

} // namespace

PostingSettings::PostingSettings(PreferencesState& preferences, PostingState& posting, NoticeState& notices,
    NavigationState& navigation, const AppServices& services, StartupController& startupController, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_posting(posting)
    , m_notices(notices)
    , m_navigation(navigation)
    , m_services(services)
    , m_startupController(startupController)
{
    setObjectName(QStringLiteral("postingSettings"));
    // Asked once, when the page is built. Later changes come from storeCode and dropCode, which
    // set the flag themselves after the port has answered.
    if (const ClaudeAccess* claude = m_services.posting.claude.get())
        m_codeSaved = claude->hasClaudeLongCode();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);
    // The order of these two calls is the order on the page, since both add to the column. The
    // column must exist first: the builders reach it through layout().
    buildFirstGroup();
    buildSitesGroup();

    // These signals carry no detail that is used: follow reads everything from the model again, so
    // it does not matter which of them came or how many were missed.
    connect(&preferences, &PreferencesState::prefsChanged, this, &PostingSettings::follow);
    connect(&posting, &PostingState::pausedChanged, this, &PostingSettings::follow);
    connect(&posting, &PostingState::claudeInstallingChanged, this, &PostingSettings::follow);
    // Coming back to the application (after granting something elsewhere) reads the access again.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            followPermissions();
            runDetached(lookAtEverydayBrowser(), "The look at the everyday browser");
        }
    });
    // The watch gets its own share of the token. It can then still look at the token after the
    // page and its member are gone.
    runDetached(watchPermissions(m_stop), "The watch over permissions");
    // Must come after both builders, whose rows it looks up without a null check, and before
    // recheck, which redraws the site rows as well.
    follow();
    // The sign-in states are read again when the group comes on screen and they are old.
    if (stale())
        recheck();
}

PostingSettings::~PostingSettings()
{
    // Ends the sleep of watchPermissions early, so the watch stops now rather than at the end of
    // its current 2 s interval.
    m_stop->cancel();
}

// Makes a row, files it under its title and adds it to the group. The title is the key, so it must
// be unique among these rows: a second row with the same title would take the place of the first
// in the map.
SettingsRow* PostingSettings::addRow(
    SettingsGroup* group, const QString& title, QWidget* control, const std::optional<QString>& spot)
{
    auto* row = new SettingsRow(title, QString(), std::nullopt, true, control);
    m_rows.insert(title, row);
    if (spot) {
        // The group holds the wrapper here, not the row. Hiding such a row therefore goes through
        // m_spots, as followPermissions does; hiding only the row would leave its wrapper in the
        // group.
        auto* tagged = new SettingsSpot(*spot, m_navigation, row);
        m_spots.insert(*spot, tagged);
        group->addRow(tagged);
    } else {
        group->addRow(row);
    }
    return row;
}

void PostingSettings::buildFirstGroup()
{
    auto* group = new SettingsGroup(std::nullopt, this);
    layout()->addWidget(group);

    m_picker = new PopUpButton;
    m_picker->setObjectName(QStringLiteral("postFromPicker"));
    m_picker->setAccessibleName(SettingsTexts::postFrom());
    m_picker->setAutoRaise(true);
    m_picker->setPopupMode(QToolButton::InstantPopup);
    m_picker->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The menu starts empty and is filled each time it is about to open, so it lists the browsers
    // found at that moment and ticks the choice stored then.
    m_picker->setMenu(new QMenu(m_picker));
    connect(m_picker->menu(), &QMenu::aboutToShow, this, &PostingSettings::fillBrowserMenu);
    addRow(group, SettingsTexts::postFrom(), m_picker, QStringLiteral("postFrom"));

    m_accessTurnOn = new PrimaryButton(SettingsTexts::turnOn());
    m_accessOK = new PermissionOK;
    connect(m_accessTurnOn, &QPushButton::clicked, this, &PostingSettings::turnOnAccess);
    // Both widgets sit in one strip without a gap, because followPermissions shows at most one of
    // them at a time.
    addRow(group, SettingsTexts::clickAndType(), controlStrip({ m_accessTurnOn, m_accessOK }, 0),
        QStringLiteral("macAccess"));
    // Screenshots of the page come from the browser itself here: nothing to allow.
    SettingsRow* screenshots
        = addRow(group, SettingsTexts::proofScreenshots(), new PermissionOK, QStringLiteral("screenshots"));
    screenshots->setNote(SettingsTexts::screenshotsAllowed());

    // The button, the spinner and the switch share one strip. followBrains shows the button or the
    // spinner only while Claude is not found; the switch stays.
    m_setUp = new PrimaryButton(SettingsTexts::setUpClaude());
    m_installing = new Spinner(16);
    auto* useClaude = new SwitchToggle(SettingsTexts::claudePostsForMe());
    m_switches.insert(SettingsTexts::claudePostsForMe(), useClaude);
    connect(m_setUp, &QPushButton::clicked, this, [this] {
        if (ClaudeAccess* claude = m_services.posting.claude.get())
            claude->setUpClaude();
    });
    connect(useClaude, &SwitchToggle::flipped, this,
        [this](bool on) { m_preferences.updatePrefs([on](Prefs& prefs) { prefs.useClaude = on; }); });
    addRow(group, SettingsTexts::claudePostsForMe(), controlStrip({ m_setUp, m_installing, useClaude }, 8));

    m_codeField = new QLineEdit;
    m_codeField->setObjectName(QStringLiteral("claudeCode"));
    // Masks the typed code on screen; text() still returns the real characters, which saveCode and
    // followBrains read.
    m_codeField->setEchoMode(QLineEdit::Password);
    m_codeField->setPlaceholderText(SettingsTexts::pasteTheCode());
    m_codeField->setAccessibleName(SettingsTexts::keepClaudeSignedIn());
    m_codeField->setFixedWidth(180);
    m_codeSave = new QPushButton(SettingsTexts::save());
    m_codeRemove = new QPushButton(SettingsTexts::remove());
    // Return in the field does not save: only the button does.
    connect(m_codeField, &QLineEdit::textChanged, this, &PostingSettings::followBrains);
    connect(m_codeSave, &QPushButton::clicked, this, &PostingSettings::saveCode);
    connect(m_codeRemove, &QPushButton::clicked, this, &PostingSettings::removeCode);
    addRow(group, SettingsTexts::keepClaudeSignedIn(), controlStrip({ m_codeField, m_codeSave, m_codeRemove }, 6));

    m_brainRemove = new QPushButton(SettingsTexts::remove());
    auto* useBrain = new SwitchToggle(SettingsTexts::backupBrain());
    m_switches.insert(SettingsTexts::backupBrain(), useBrain);
    connect(m_brainRemove, &QPushButton::clicked, this, &PostingSettings::removeBackupBrain);
    connect(useBrain, &SwitchToggle::flipped, this, &PostingSettings::flipBackupBrain);
    addRow(group, SettingsTexts::backupBrain(), controlStrip({ m_brainRemove, useBrain }, 8));

    auto* autoPost = new SwitchToggle(SettingsTexts::postAutomatically());
    m_switches.insert(SettingsTexts::postAutomatically(), autoPost);
    // Goes through the port instead of writing the preference here, while follow sets the switch
    // from prefs.autoPost. Without the port a flip changes nothing in the model.
    connect(autoPost, &SwitchToggle::flipped, this, [this](bool on) {
        if (AutoPosting* autoPosting = m_services.posting.autoPosting.get())
            autoPosting->setAutoPost(on);
    });
    addRow(group, SettingsTexts::postAutomatically(), autoPost, QStringLiteral("autoPost"))
        ->setNote(SettingsTexts::postAutomaticallyNote());

    auto* login = new SwitchToggle(SettingsTexts::openAtLogin());
    m_switches.insert(SettingsTexts::openAtLogin(), login);
    connect(login, &SwitchToggle::flipped, this, [this](bool on) {
        // Saved first: the login item follows the stored choice.
        m_preferences.updatePrefs([on](Prefs& prefs) { prefs.openAtLogin = on; });
        m_startupController.applyOpenAtLogin();
    });
    addRow(group, SettingsTexts::openAtLogin(), login)->setNote(SettingsTexts::openAtLoginNote());

    auto* pause = new SwitchToggle(SettingsTexts::pausePosting());
    m_switches.insert(SettingsTexts::pausePosting(), pause);
    // The flip is handed to the send control, and the switch is later set from
    // PostingState::paused, so the row shows the state that posting reports and not merely the
    // last click.
    connect(pause, &SwitchToggle::flipped, this, [this](bool on) {
        if (SendControl* send = m_services.posting.send.get())
            send->setPaused(on);
    });
    SettingsRow* last = addRow(group, SettingsTexts::pausePosting(), pause);
    last->setNote(SettingsTexts::pausePostingNote());
    // The last row of the group has nothing below it to be divided from. A row added after this
    // one would have to take over this setting.
    last->setDivider(false);
}

SettingsRow* PostingSettings::row(const QString& title) const
{
    // Gives null for a title that was not added, as QMap::value does for a missing key.
    return m_rows.value(title);
}

QStringList PostingSettings::shownRowTitles() const
{
    // Made once, at the first call, and kept for the life of the program. Each title here must
    // have been added by buildFirstGroup, because the loop uses the row it finds without a null
    // check.
    static const QStringList order{ SettingsTexts::postFrom(), SettingsTexts::clickAndType(),
        SettingsTexts::proofScreenshots(), SettingsTexts::claudePostsForMe(), SettingsTexts::keepClaudeSignedIn(),
        SettingsTexts::backupBrain(), SettingsTexts::postAutomatically(), SettingsTexts::openAtLogin(),
        SettingsTexts::pausePosting() };
    QStringList shown;
    for (const QString& title : order) {
        const SettingsRow* row = m_rows.value(title);
        // Visibility is set on the wrapper where a row has one, so the wrapper is asked instead of
        // the row. isHidden is about the widget's own setting and not about its ancestors, so the
        // list also holds while the page is off screen.
        const QWidget* holder
            = row->parentWidget() && qobject_cast<SettingsSpot*>(row->parentWidget()) ? row->parentWidget() : row;
        if (!holder->isHidden())
            shown.append(title);
    }
    return shown;
}

SwitchToggle* PostingSettings::switchOf(const QString& title) const
{
    return m_switches.value(title);
}

void PostingSettings::follow()
{
    // What was seen of one browser says nothing about another.
    if (const QString chosen = chosenValue(m_preferences.prefs().browser); chosen != m_everydayLookedAt) {
        // Noted before the look starts, so further redraws for the same choice do not start
        // another. The old answer is dropped at once, which makes the row say it is checking
        // instead of showing the previous browser's result. The name is empty at first, so the
        // first redraw starts a look too.
        m_everydayLookedAt = chosen;
        m_everydayAnswers.reset();
        runDetached(lookAtEverydayBrowser(), "The look at the everyday browser");
    }
    followPostFrom();
    followPermissions();
    followBrains();
    const Prefs& prefs = m_preferences.prefs();
    m_switches.value(SettingsTexts::postAutomatically())->setOn(prefs.autoPost);
    followOpenAtLogin();
    m_switches.value(SettingsTexts::pausePosting())->setOn(m_posting.paused());
    followSites();
}

void PostingSettings::followOpenAtLogin()
{
    // A copy that cannot register itself shows the switch off and says why, rather than showing
    // on while nothing would start it.
    const StartupController::LoginItemBlock block = m_startupController.openAtLoginBlock();
    // Only the display changes when there is a block: with openAtLogin stored as true and a block
    // of notInstalled, the switch is disabled and off while the preference stays true.
    SwitchToggle* login = m_switches.value(SettingsTexts::openAtLogin());
    login->setEnabled(block == StartupController::LoginItemBlock::none);
    login->setOn(block == StartupController::LoginItemBlock::none && m_preferences.prefs().openAtLogin);
    QString note = SettingsTexts::openAtLoginNote();
    if (block == StartupController::LoginItemBlock::notInstalled)
        note = SettingsTexts::openAtLoginNotInstalled(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    else if (block == StartupController::LoginItemBlock::profile)
        note = SettingsTexts::openAtLoginProfile();
    m_rows.value(SettingsTexts::openAtLogin())->setNote(note);
}

void PostingSettings::followPostFrom()
{
    const BrowserChoice& choice = m_preferences.prefs().browser;
    const bool separate = choice.kind() == BrowserChoice::Kind::corvaneProfile;
    m_rows.value(SettingsTexts::postFrom())
        ->setNote(separate ? SettingsTexts::postFromSeparate() : SettingsTexts::postFromEveryday());
    // An ampersand in the text of a Qt button or menu entry marks a shortcut letter, so names pass
    // through mnemonicSafe here and in the menu.
    const QString value = chosenValue(choice);
    m_picker->setText(
        mnemonicSafe(value == separateValue ? SettingsTexts::separateWindow() : BrowserOptions::shortName(value)));
}

void PostingSettings::fillBrowserMenu()
{
    QMenu* menu = m_picker->menu();
    // The entries of the last opening must go first, or the browsers would be listed again below
    // them.
    menu->clear();
    const QString chosen = chosenValue(m_preferences.prefs().browser);
    auto* group = new QActionGroup(menu);
    // The helper borrows the locals by reference, which is fine because it is called only inside
    // this method. The click handler runs later and so keeps its own copy of the value.
    const auto add = [&](const QString& text, const QString& value) {
        QAction* action = menu->addAction(mnemonicSafe(text));
        action->setCheckable(true);
        action->setChecked(value == chosen);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, value] { chooseBrowser(value); });
    };
    for (const BrowserApp& browser : BrowserApp::installedChromium())
        add(BrowserOptions::shortName(browser.name), browser.name);
    menu->addSeparator();
    add(SettingsTexts::separateWindow(), separateValue);
}

void PostingSettings::chooseBrowser(const QString& value)
{
    // browserChosen is set on any pick, even of the entry already ticked, so it records that a
    // choice was made and not that it changed.
    m_preferences.updatePrefs([&value](Prefs& prefs) {
        prefs.browser = value == separateValue ? BrowserChoice::corvaneProfile(QStringLiteral("Corvane"))
                                               : BrowserChoice::existing(value);
        prefs.browserChosen = true;
    });
    // The sign-in states belong to the browser now chosen.
    recheck();
}

void PostingSettings::followPermissions()
{
    const BrowserAccess* access = m_services.posting.browserAccess.get();
    const bool shows = access && access->showsBrowserAccess();
    // Both access rows come and go together. Without the port, or where it has no access to show,
    // they are hidden and the rest is skipped.
    m_spots.value(QStringLiteral("macAccess"))->setVisible(shows);
    m_spots.value(QStringLiteral("screenshots"))->setVisible(shows);
    if (!shows)
        return;
    SettingsRow* row = m_rows.value(SettingsTexts::clickAndType());
    // An everyday browser can be clicked and typed in only while it is the browser the driver
    // reaches on its debugging port; the separate window is always the driver's own.
    const std::optional<BrowserApp> everyday = BrowserOptions::existingApp(m_preferences.prefs());
    // Stays empty for the separate window, which is how the cases below skip the questions about a
    // running browser. If the chosen browser is not found on this computer, the stored name is
    // used so that the note can still name it.
    const QString everydayName = m_preferences.prefs().browser.kind() == BrowserChoice::Kind::existing
        ? BrowserOptions::shortName(everyday ? everyday->name : m_preferences.prefs().browser.app())
        : QString();
    // The order of the cases matters: missing access outranks what is known of the browser. With
    // access given and an everyday browser chosen, no answer yet reads as checking, false as not
    // running and true as allowed. The two middle cases set the button and the mark themselves and
    // return.
    if (!access->browserAccessAllowed()) {
        row->setNote(SettingsTexts::accessNotAllowed());
    } else if (!everydayName.isEmpty() && !m_everydayAnswers) {
        row->setNote(SettingsTexts::accessChecking(everydayName));
        m_accessTurnOn->setVisible(false);
        m_accessOK->setVisible(false);
        return;
    } else if (!everydayName.isEmpty() && !*m_everydayAnswers) {
        row->setNote(SettingsTexts::accessBrowserNotRunning(everydayName));
        m_accessTurnOn->setVisible(true);
        // Turn On would have to start the browser in this case, so it can be pressed only when
        // there is a program file to start.
        m_accessTurnOn->setEnabled(everyday && everyday->executable().has_value());
        m_accessOK->setVisible(false);
        return;
    } else {
        row->setNote(SettingsTexts::accessAllowed());
    }
    const bool allowed = access->browserAccessAllowed();
    m_accessTurnOn->setVisible(!allowed);
    // Needed because the case of a browser that is not running may have left the button disabled.
    m_accessTurnOn->setEnabled(true);
    m_accessOK->setVisible(allowed);
}

QCoro::Task<void> PostingSettings::lookAtEverydayBrowser()
{
    const StillCurrent still = StillCurrent(this);
    const std::optional<BrowserApp> everyday = BrowserOptions::existingApp(m_preferences.prefs());
    // Counted up before the first wait, so a newer look overrules an older one. If look 3 is still
    // waiting when look 4 begins, look 3 finds 4 in the member on waking and leaves without
    // storing its answer.
    const quint64 look = ++m_everydayLook;
    // The separate window has no answer to wait for. Since the count has already gone up, an older
    // look at an everyday browser cannot put its answer back afterwards.
    if (m_preferences.prefs().browser.kind() != BrowserChoice::Kind::existing) {
        m_everydayAnswers.reset();
        m_startedAt.reset();
        followPermissions();
        co_return;
    }
    // A browser that is not found counts as not answering, without any wait.
    const bool answers = everyday && co_await everyday->answersOnDebuggingPort();
    // The guard is tested first, because reading m_everydayLook is allowed only while the page
    // exists.
    if (!still || look != m_everydayLook)
        co_return;
    m_everydayAnswers = answers;
    followPermissions();
    // A start is followed until the browser answers or the limit is reached. Looks come about
    // every 2000 ms, so with a limit of 15000 ms the notice comes with the first look that ends at
    // or after 15 s, not exactly at 15 s. Forgetting the start time then keeps the notice from
    // repeating.
    if (answers || !m_startedAt)
        m_startedAt.reset();
    else if (m_startedAt->msecsTo(m_services.clock->now()) >= browserStartLimit.count()) {
        m_startedAt.reset();
        m_notices.say(PlatformTexts::browserDidNotAnswer(BrowserOptions::shortName(everyday->name)), true);
    }
}

void PostingSettings::turnOnAccess()
{
    const std::optional<BrowserApp> everyday = BrowserOptions::existingApp(m_preferences.prefs());
    // An answer not yet known counts as true here, so a browser is started only after a look has
    // found it silent. Otherwise the press asks for the access itself.
    if (!everyday || m_everydayAnswers.value_or(true)) {
        if (BrowserAccess* access = m_services.posting.browserAccess.get())
            access->allowBrowserAccess();
        return;
    }
    // The everyday browser is not running for Corvane: start it the way the driver reaches it.
    const std::shared_ptr<Desktop> desktop = m_services.desktop;
    if (!desktop)
        return;
    // A returned text is the reason the start failed. The start time is then not set, so no second
    // notice about a silent browser follows.
    if (const std::optional<QString> failure = everyday->startForDriver(*desktop)) {
        m_notices.say(*failure, true);
        return;
    }
    // It is looked at again with the access rows; one that never answers is said to.
    m_startedAt = m_services.clock->now();
}

QCoro::Task<void> PostingSettings::watchPermissions(std::shared_ptr<CancellationToken> stop)
{
    const StillCurrent still = StillCurrent(this);
    // The coroutine keeps its own share of the sleeper, so the sleep does not depend on the page's
    // members while it waits.
    const std::shared_ptr<Sleeper> sleeper = m_services.sleeper;
    while (true) {
        try {
            // The raw pointer stays valid during the sleep because the coroutine's own parameter
            // holds the token.
            co_await sleeper->sleep(permissionInterval, stop.get());
        } catch (const CancelledError&) {
            co_return;
        }
        // Covers a sleep that ended normally although the page went meanwhile. It must stand
        // before the first use of a member.
        if (!still || stop->isCancelled())
            co_return;
        // While there is nothing to show the loop keeps running and only skips the work, so rows
        // that become available later are picked up. The first redraw uses the last known answer;
        // the look redraws again once it has a new one.
        if (const BrowserAccess* access = m_services.posting.browserAccess.get();
            access && access->showsBrowserAccess()) {
            followPermissions();
            runDetached(lookAtEverydayBrowser(), "The look at the everyday browser");
        }
    }
}

void PostingSettings::recheck()
{
    if (m_checking)
        return;
    // Set before the redraw, so that enabled sites without a stored state read as checking, and
    // before the coroutine starts, so that a second call returns early.
    m_checking = true;
    followSites();
    runDetached(runCheck(), "The sign-in check");
}

QCoro::Task<void> PostingSettings::runCheck()
{
    // The check runs to its end even when the page goes meanwhile.
    const StillCurrent still = StillCurrent(this);
    if (SiteSignIns* signIns = m_services.posting.signIns.get())
        co_await signIns->checkSignIns();
    if (!still)
        co_return;
    // Cleared before the redraw, since status reads it. Without a sign-in port the coroutine gets
    // here without waiting, so the flag does not stay set.
    m_checking = false;
    followSites();
}

} // namespace corvane
