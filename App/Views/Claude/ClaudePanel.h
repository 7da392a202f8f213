#pragma once

#include "Model/Ports/ClaudeMessage.h"

#include <QPlainTextEdit>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

class NoticeState;
class PrimaryButton;
class SettingsController;
class StatusDot;
struct AppServices;

// The field the user writes to Claude in: one to four lines high, growing downwards; Return sends
// and Shift+Return breaks the line.
class MessageField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MessageField(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int lines() const;
};

// The side panel in which the user and Claude leave each other messages: whether Claude has
// reached the application since launch, the conversation from the message file, the field to
// write in, and a way to start Claude Code on the newest unread message. It owns nothing but the
// draft and the note that Claude Code was not found; both are forgotten when the panel hides.
class ClaudePanel : public QWidget {
    Q_OBJECT
public:
    ClaudePanel(NoticeState& notices, const AppServices& services, SettingsController& settingsController,
        QWidget* parent = nullptr);

    QSize sizeHint() const override { return { 320, 600 }; }
    QSize minimumSizeHint() const override { return { 300, 300 }; }

    // The prompt "Open in Claude Code" starts with: the newest message of the user that Claude
    // has not read, else a fixed request to check in.
    static QString promptFor(const QList<ClaudeMessage>& messages);

    // For the tests: the parts as the user sees them.
    QString statusText() const;
    bool connectedShown() const;
    MessageField* field() const { return m_field; }
    QPushButton* sendButton() const;
    QPushButton* openButton() const { return m_open; }
    bool warningShown() const;
    QString warningText() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    // The rows in order: each the message's text and its caption.
    QList<QPair<QString, QString>> rows() const;
    bool hintShown() const;

public Q_SLOTS:
    void send();
    void openClaudeCode();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* header();
    QWidget* inputArea();
    void followConnection();
    void followMessages();
    void rebuild();
    void followDraft();
    QWidget* bubble(const ClaudeMessage& message);
    void scrollToNewest();
    // Each bubble as wide as its text on one line, up to the room the row leaves it.
    void fitBubbles();

    NoticeState& m_notices;
    const AppServices& m_services;
    SettingsController& m_settingsController;
    StatusDot* m_dot = nullptr;
    QLabel* m_status = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_hint = nullptr;
    MessageField* m_field = nullptr;
    QPushButton* m_open = nullptr;
    PrimaryButton* m_send = nullptr;
    QLabel* m_warning = nullptr;
    bool m_noCLI = false;
    // Whether Claude has reached Corvane since launch, as the captions show it.
    bool m_connected = false;
    // Set once a new message arrived while shown: the list follows its end as it grows.
    bool m_pendingScroll = false;
    QList<QPair<QString, QString>> m_shown;
    QList<QLabel*> m_bubbleTexts;
};

} // namespace corvane
