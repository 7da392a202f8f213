#pragma once

#include "Core/Site.h"
#include "Core/SiteLimit.h"

#include <QCoroTask>
#include <QMap>
#include <QPushButton>
#include <QWidget>
#include <optional>

namespace corvane {

struct ScreenParts;
struct AppServices;
class AccountController;
class DayStepper;
class PreferencesState;
class SettingsController;
class SettingsRow;
class SwitchToggle;
class TextLabel;

// How far apart posts to a site are spaced, in whole minutes: "3 to 6 minutes apart, at random"
// when the jitter reaches another minute, else "At least 5 minutes apart". None for a spacing no
// whole number of minutes can stand for.
std::optional<QString> spacingNote(const SiteLimit& limit);
// The same in whole seconds, for practice mode's own spacing of a few seconds.
std::optional<QString> practiceSpacingNote(const SiteLimit& limit);

// The Advanced page: the daily cap of each site with its spacing, practice mode, sharing usage
// counts, and a button that copies the line with which Claude Code in another folder registers
// the local MCP server. While the practice-mode setting could not be read, the switch (which
// shows the mode in force, not a choice) gives way to the two choices.
class AdvancedSettings : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedSettings(const ScreenParts& parts, QWidget* parent = nullptr);

    SettingsRow* limitRow(Site site) const { return m_limitRows.value(site); }
    DayStepper* stepper(Site site) const { return m_steppers.value(site); }
    // Shown in practice mode, under the caps it keeps to.
    TextLabel* practiceLimitsNote() const { return m_practiceLimits; }
    SwitchToggle* practiceSwitch() const { return m_practice; }
    SettingsRow* practiceRow() const { return m_practiceRow; }
    // Offered in place of the switch while the practice-mode setting is unread: one press chooses.
    QPushButton* choosePracticeButton() const { return m_choosePractice; }
    QPushButton* choosePostForRealButton() const { return m_choosePostForReal; }
    SwitchToggle* usageSwitch() const { return m_usage; }
    QPushButton* copyButton() const { return m_copy; }
    bool copied() const { return m_copied; }

    // The highest cap the stepper of a site offers.
    static qint64 maximum(Site site);

private:
    void follow();
    void setCap(Site site, qint64 perDay);
    QCoro::Task<void> copyLine();

    PreferencesState& m_preferences;
    const AppServices& m_services;
    AccountController& m_accountController;
    SettingsController& m_settingsController;
    QMap<Site, SettingsRow*> m_limitRows;
    QMap<Site, DayStepper*> m_steppers;
    TextLabel* m_practiceLimits;
    SwitchToggle* m_practice;
    SettingsRow* m_practiceRow;
    QPushButton* m_choosePractice;
    QPushButton* m_choosePostForReal;
    SwitchToggle* m_usage;
    QPushButton* m_copy;
    bool m_copied = false;
};

} // namespace corvane
