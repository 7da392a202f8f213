#pragma once

#include "Model/ModelTypes.h"

#include <QButtonGroup>
#include <QWidget>

namespace corvane {

class PreferencesState;
class SettingsController;

// The Appearance page: the Theme picker, three segments (System, Light, Dark) that store the
// choice and put it on the whole application at once.
class AppearanceSettings : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceSettings(
        PreferencesState& preferences, SettingsController& settingsController, QWidget* parent = nullptr);

    // The segments in order: System, Light, Dark.
    QList<QAbstractButton*> segments() const { return m_segments->buttons(); }
    // The appearance whose segment is shown chosen.
    Appearance shown() const;

private:
    void follow();

    PreferencesState& m_preferences;
    SettingsController& m_settingsController;
    QButtonGroup* m_segments;
};

} // namespace corvane
