#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace corvane {

class NoticeState;
class PostingState;
class PreferencesState;
class SendControl;
class SettingsController;
struct AppServices;

// The strip across the top of the main window while practice mode is on. Fixed content, no
// controls; the window shows it exactly while practice mode is on.
class TestModeBanner : public QWidget {
    Q_OBJECT
public:
    explicit TestModeBanner(PreferencesState& preferences, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The strip across the top of the main window while posting is paused, with Resume.
class PausedBanner : public QWidget {
    Q_OBJECT
public:
    // `send` null: the model has no posting, and Resume does nothing.
    PausedBanner(PostingState& posting, SendControl* send, QWidget* parent = nullptr);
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
    StoreBanner(NoticeState& notices, SettingsController& settingsController, QWidget* parent = nullptr);
    QLabel* textLabel() const { return m_text; }
    QPushButton* dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
    QPushButton* m_dismiss;
};

// The strip across the top of the main window with a command the user is asked to run in a
// terminal of their own, because no terminal program could be opened for it: what it is for, and
// the whole command to read, select or copy, until the user closes it.
class CommandBanner : public QWidget {
    Q_OBJECT
public:
    CommandBanner(PostingState& posting, const AppServices& services, SettingsController& settingsController,
        QWidget* parent = nullptr);
    QLabel* textLabel() const { return m_text; }
    QLabel* commandLabel() const { return m_command; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
    QLabel* m_command;
    QPushButton* m_copy;
    QPushButton* m_close;
};

} // namespace corvane
