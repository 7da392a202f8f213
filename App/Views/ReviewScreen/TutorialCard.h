#pragma once

#include <QWidget>

namespace corvane {

class NavigationState;
struct AppServices;

// The invitation to watch the setup video among the review screen's notices.
class TutorialCard : public QWidget {
    Q_OBJECT
public:
    TutorialCard(NavigationState& navigation, const AppServices& services, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvane
