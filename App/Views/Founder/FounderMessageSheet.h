#pragma once

#include "API/FounderMessage.h"

#include <QCoroTask>
#include <QPushButton>
#include <QWidget>
#include <optional>

class QLabel;
class QPlainTextEdit;

namespace corvane {

class FounderController;
class ModelCore;
class TextLabel;

// A button of the founder message sheet: black on white with a light rim, or white on black when
// filled. The sheet keeps its own light look in both of the application's looks.
class LightButton : public QPushButton {
    Q_OBJECT
public:
    LightButton(const QString& title, bool filled, QWidget* parent = nullptr);
    bool filled() const { return m_filled; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_filled;
};

// One message from the maker's founder, with a reply box. The window shows it while the model has
// a message on screen; a new sheet is made for every message. The sender, the text and the link
// come from the web service and are shown as plain text; only an https or mail link is offered.
class FounderMessageSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 460;
    static constexpr int longestReply = 2000;
    static QColor green() { return QColor(31, 77, 20); }

    FounderMessageSheet(
        ModelCore& model, FounderController& founderController, FounderMessage message, QWidget* parent = nullptr);

    bool replying() const { return m_replying; }
    bool sending() const { return m_sending; }
    bool sent() const { return m_sent; }
    const std::optional<QString>& error() const { return m_error; }
    QPlainTextEdit& editor() const { return *m_editor; }
    LightButton& replyButton() const { return *m_replyButton; }
    LightButton* linkButton() const { return m_linkButton; }
    LightButton& closeButton() const { return *m_closeButton; }

    // The reply button: opens the editor, then sends.
    void tapReply();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> send(QString text);
    void follow();
    void fitWindow();
    void limitReply();

    ModelCore& m_model;
    FounderController& m_founderController;
    FounderMessage m_message;
    QString m_name;
    QString m_firstName;
    bool m_replying = false;
    bool m_sending = false;
    bool m_sent = false;
    std::optional<QString> m_error;

    QWidget* m_editorBox;
    QPlainTextEdit* m_editor;
    QLabel* m_placeholder;
    QLabel* m_confirmation;
    QLabel* m_errorLabel;
    LightButton* m_linkButton = nullptr;
    LightButton* m_closeButton;
    LightButton* m_replyButton;
};

} // namespace corvane
