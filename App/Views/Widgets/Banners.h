#pragma once

#include <QWidget>
#include <optional>

class QClipboard;
class QLabel;
class QPushButton;

namespace corvane {

// The strip across the top of the main window while practice mode is on. Fixed content, no
// controls; its screen shows it exactly while practice mode is on.
class TestModeBanner : public QWidget {
    Q_OBJECT
public:
    explicit TestModeBanner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The strip across the top of the main window while posting is paused, with Resume; its screen
// shows it and answers Resume.
class PausedBanner : public QWidget {
    Q_OBJECT
public:
    explicit PausedBanner(QWidget* parent = nullptr);
    QPushButton* resumeButton() const { return m_resume; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_resume;
};

// The strip across the top of the main window that says what could not be saved, and which
// damaged files were kept where, until the user has read it: its screen answers the dismissal.
class StoreBanner : public QWidget {
    Q_OBJECT
public:
    explicit StoreBanner(QWidget* parent = nullptr);
    // Shows the notice; none hides the strip.
    void setNotice(const std::optional<QString>& notice);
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
// the whole command to read, select or copy, until the user closes it: its screen answers Close.
class CommandBanner : public QWidget {
    Q_OBJECT
public:
    struct Command {
        QString text; // what it is for
        QString command;
    };

    // `clipboard`: where Copy puts the command; none: the application's.
    explicit CommandBanner(QClipboard* clipboard, QWidget* parent = nullptr);
    // Shows the command; none hides the strip.
    void setCommand(const std::optional<Command>& command);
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
