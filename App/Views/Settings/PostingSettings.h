#pragma once

#include "Core/Cancellation.h"
#include "Core/Site.h"

#include <QCoroTask>
#include <QDateTime>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <optional>

namespace corvane {

struct AppServices;
class BlockedSiteRow;
class NavigationState;
class NoticeState;
class PostingState;
class PreferencesState;
class SettingsGroup;
class SettingsRow;
class SettingsSpot;
class Spinner;
class StartupController;
class SwitchToggle;

// The Posting page: which browser posts, the browser-access rows, the brains that post (Claude
// Code with its long-lived sign-in, the backup brain), automatic posting, opening at login, the
// pause switch, and the sites posted to with their sign-in states.
//
// Its own state lives while it is shown: whether a sign-in check it started runs, the typed
// Claude code, and whether a code is saved. The access rows are read again every 2 s and when
// the application comes back to the front.
class PostingSettings : public QWidget {
    Q_OBJECT
public:
    explicit PostingSettings(PreferencesState& preferences, PostingState& posting, NoticeState& notices,
        NavigationState& navigation, const AppServices& services, StartupController& startupController,
        QWidget* parent = nullptr);
    ~PostingSettings() override;

    // Starts a sign-in check unless one this page started still runs.
    void recheck();
    bool checking() const { return m_checking; }
    bool codeSaved() const { return m_codeSaved; }
    // The stored sign-in states are out of date: never checked, or over ten minutes ago, outside
    // practice mode.
    bool stale() const;
    // A site row's note for a stored sign-in state.
    QString status(const std::optional<QString>& state) const;

    // ---- What the page shows (for its tests) ----
    SettingsRow* row(const QString& title) const;
    // The rows of the first group that are shown, in order.
    QStringList shownRowTitles() const;
    QToolButton* browserPicker() const { return m_picker; }
    SettingsRow* siteRow(Site site) const { return m_siteRows.value(site); }
    BlockedSiteRow* blockedX() const { return m_blockedX; }
    QPushButton* signInButton(Site site) const { return m_signIn.value(site); }
    SwitchToggle* siteSwitch(Site site) const { return m_siteSwitches.value(site); }
    SwitchToggle* switchOf(const QString& title) const;
    QLineEdit* codeField() const { return m_codeField; }
    QPushButton* codeSave() const { return m_codeSave; }
    QPushButton* codeRemove() const { return m_codeRemove; }
    QPushButton* setUpClaude() const { return m_setUp; }
    Spinner* installSpinner() const { return m_installing; }
    QPushButton* brainRemove() const { return m_brainRemove; }
    QPushButton* accessTurnOn() const { return m_accessTurnOn; }
    // Whether the chosen everyday browser answered on the driver's debugging port at the last
    // look; none before the first answer and for the separate window.
    std::optional<bool> everydayAnswers() const { return m_everydayAnswers; }

    static constexpr std::chrono::milliseconds permissionInterval{ 2000 };
    static constexpr qint64 staleAfterSeconds = 600;
    static constexpr int shortestCode = 21;

private:
    // Layout
    void buildFirstGroup();
    void buildSitesGroup();
    SettingsRow* addRow(SettingsGroup* group, const QString& title, QWidget* control,
        const std::optional<QString>& spot = std::nullopt);

    // Redraw from the model
    void follow();
    void followPostFrom();
    void followPermissions();
    // Looks again whether the chosen everyday browser is the one the driver reaches.
    QCoro::Task<void> lookAtEverydayBrowser();
    void turnOnAccess();
    void followBrains();
    void followSites();

    // Post from
    void fillBrowserMenu();
    void chooseBrowser(const QString& value);

    // Claude and the backup brain
    void saveCode();
    void removeCode();
    void followOpenAtLogin();
    QCoro::Task<void> dropCode();
    void flipBackupBrain(bool on);
    void removeBackupBrain();
    // These run to their end when the page goes meanwhile: the model still tells how they ended.
    QCoro::Task<void> storeCode(QString code);
    QCoro::Task<void> download();

    // Sites
    void flipSite(Site site, bool on);
    QCoro::Task<void> runCheck();
    QCoro::Task<void> watchPermissions(std::shared_ptr<CancellationToken> stop);

    PreferencesState& m_preferences;
    PostingState& m_posting;
    NoticeState& m_notices;
    NavigationState& m_navigation;
    const AppServices& m_services;
    StartupController& m_startupController;
    bool m_checking = false;
    bool m_codeSaved = false;
    bool m_savingCode = false;
    std::optional<bool> m_everydayAnswers;
    // The choice (a browser's name, or the separate window) that answer is about.
    QString m_everydayLookedAt;
    // Which look at the everyday browser has the say: the latest.
    quint64 m_everydayLook = 0;
    // When Turn On started the everyday browser that has not answered yet.
    std::optional<QDateTime> m_startedAt;
    std::shared_ptr<CancellationToken> m_stop = std::make_shared<CancellationToken>();

    QMap<QString, SettingsRow*> m_rows;
    QMap<QString, SettingsSpot*> m_spots;
    QToolButton* m_picker = nullptr;
    QPushButton* m_accessTurnOn = nullptr;
    QWidget* m_accessOK = nullptr;
    QPushButton* m_setUp = nullptr;
    Spinner* m_installing = nullptr;
    QLineEdit* m_codeField = nullptr;
    QPushButton* m_codeSave = nullptr;
    QPushButton* m_codeRemove = nullptr;
    QPushButton* m_brainRemove = nullptr;
    QMap<QString, SwitchToggle*> m_switches;
    QMap<Site, SettingsRow*> m_siteRows;
    QMap<Site, SwitchToggle*> m_siteSwitches;
    QMap<Site, QPushButton*> m_signIn;
    BlockedSiteRow* m_blockedX = nullptr;
};

} // namespace corvane
