#pragma once

#include <QWidget>

namespace corvane {

class NavigationState;

// The invitation to watch the setup video among the review screen's notices.
class TutorialCard : public QWidget {
    Q_OBJECT
public:
    explicit TutorialCard(NavigationState& navigation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvane
