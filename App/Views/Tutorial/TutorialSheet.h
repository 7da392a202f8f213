#pragma once

#include <QWidget>

namespace corvane {

class SettingsController;
class PlayerView;
class TutorialPlayer;
struct AppServices;

// The setup video at full size, with a title and a tip. The window shows it while the model's
// "show tutorial" flag is set; it plays when it comes up and pauses whenever it goes, so nothing
// plays on behind it.
class TutorialSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 860;

    TutorialSheet(SettingsController& settingsController, const AppServices& services, TutorialPlayer& player,
        QWidget* parent = nullptr);
    PlayerView& video() const { return *m_video; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    SettingsController& m_settingsController;
    const AppServices& m_services;
    TutorialPlayer& m_player;
    PlayerView* m_video;
};

} // namespace corvane
