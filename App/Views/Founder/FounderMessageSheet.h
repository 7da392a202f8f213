#pragma once

#include "API/FounderMessage.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace corvane {

struct ScreenParts;
class FounderController;
class Panel;
class TextLabel;
struct AppServices;

// One message from the maker's founder, with a reply box. The window shows it while the model has
// a message on screen; a new sheet is made for every message. The sender, the text and the link
// come from the web service and are shown as plain text; only an https or mail link is offered.
// Unlike every other sheet it keeps a look of its own, a white card with black text and one dark
// green, in the light and the dark look alike: it is a letter from a person, not a screen.
class FounderMessageSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 460;
    static constexpr int longestReply = 2000;
    static QColor green() { return QColor(0x1F, 0x4D, 0x14); }

    FounderMessageSheet(const ScreenParts& parts, FounderMessage message, QWidget* parent = nullptr);

    bool replying() const { return m_replying; }
    bool sending() const { return m_sending; }
    bool sent() const { return m_sent; }
    const std::optional<QString>& error() const { return m_error; }
    QPlainTextEdit& editor() const { return *m_editor; }
    QPushButton& replyButton() const { return *m_replyButton; }
    QPushButton* linkButton() const { return m_linkButton; }
    QPushButton& closeButton() const { return *m_closeButton; }

    // The reply button: opens the editor, then sends.
    void tapReply();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> send(QString text);
    void follow();
    void limitReply();

    const AppServices& m_services;
    FounderController& m_founderController;
    FounderMessage m_message;
    QString m_name;
    QString m_firstName;
    bool m_replying = false;
    bool m_sending = false;
    bool m_sent = false;
    std::optional<QString> m_error;

    Panel* m_editorBox;
    QPlainTextEdit* m_editor;
    TextLabel* m_placeholder;
    Panel* m_confirmationBox;
    TextLabel* m_confirmation;
    TextLabel* m_errorLabel;
    QPushButton* m_linkButton = nullptr;
    QPushButton* m_closeButton;
    QPushButton* m_replyButton;
};

} // namespace corvane
