#pragma once

#include <QWidget>

class QPushButton;

namespace corvane {

class AppModel;

// The strip across the top of the main window while practice mode is on. Fixed content, no
// controls; the window shows it exactly while practice mode is on.
class TestModeBanner : public QWidget {
    Q_OBJECT
public:
    explicit TestModeBanner(AppModel& model, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The strip across the top of the main window while posting is paused, with Resume.
class PausedBanner : public QWidget {
    Q_OBJECT
public:
    explicit PausedBanner(AppModel& model, QWidget* parent = nullptr);
    QPushButton* resumeButton() const { return m_resume; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_resume;
};

} // namespace corvane
