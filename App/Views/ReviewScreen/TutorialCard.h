#pragma once

#include <QWidget>

namespace corvane {

class SettingsController;

// The invitation to watch the setup video among the review screen's notices.
class TutorialCard : public QWidget {
    Q_OBJECT
public:
    TutorialCard(SettingsController& settingsController, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvane
