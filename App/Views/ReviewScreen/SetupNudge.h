#pragma once

#include "Views/Widgets/Panel.h"

class QAbstractButton;

namespace corvane {

class PreferencesState;
class SettingsController;
class TextLabel;

// Before the first send: sign in to Reddit and X in the browser that posts, with a way to the
// posting settings. It has no close button; it goes once a sign-in has been recorded.
class SetupNudge : public Panel {
    Q_OBJECT
public:
    SetupNudge(PreferencesState& preferences, SettingsController& settingsController, QWidget* parent = nullptr);

    // Whether the review screen shows it: not in practice, a browser chosen, no sign-in recorded
    // and at least one approved reply.
    static bool wanted(const PreferencesState& preferences, int approved);
    // Takes the browser's name again.
    void refresh();

    QString detail() const;
    QAbstractButton* setUpButton() const { return m_setUp; }

private:
    PreferencesState& m_preferences;
    SettingsController& m_settingsController;
    TextLabel* m_detail;
    QAbstractButton* m_setUp;
};

} // namespace corvane
