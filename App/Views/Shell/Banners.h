#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace corvane {

class AppModel;
class ModelCore;

// The strip across the top of the main window while practice mode is on. Fixed content, no
// controls; the window shows it exactly while practice mode is on.
class TestModeBanner : public QWidget {
    Q_OBJECT
public:
    explicit TestModeBanner(ModelCore& model, QWidget* parent = nullptr);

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

// The strip across the top of the main window that says what could not be saved, and which
// damaged files were kept where, until the user has read it.
class StoreBanner : public QWidget {
    Q_OBJECT
public:
    explicit StoreBanner(AppModel& model, QWidget* parent = nullptr);
    QLabel* textLabel() const { return m_text; }
    QPushButton* dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
    QPushButton* m_dismiss;
};

} // namespace corvane
