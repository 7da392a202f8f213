#pragma once

#include <QWidget>

class QAbstractButton;
class QAction;

namespace corvane {

class NoticeState;
class PostingState;
class PreferencesState;
class ReviewState;
class SendControl;
struct ScreenParts;

// The one button that starts posting the approved replies: "Send", or "Send 3 Approved", the
// approved replies of the product filter that this computer posts itself. It refuses while there
// are none, while posting is paused or a run is going, and shows the model's answer as a toast
// when no run started: why nothing went is the send's to say. The toolbar style may carry
// Ctrl+Return, which gives way to the reply editor while a reply is being edited.
class SendButton : public QWidget {
    Q_OBJECT
public:
    enum class Style { toolbar, prominent };

    // Without the parts' send control (the model has no posting) a press does nothing.
    SendButton(const ScreenParts& parts, Style style, bool shortcut, QWidget* parent = nullptr);

    // Shows `sendable` replies ready (the approved replies of the product filter that this
    // computer posts) and reads the model's flags again.
    void refresh(int sendable);

    Style style() const { return m_style; }
    QAbstractButton* button() const { return m_button; }
    // The Ctrl+Return shortcut; none for a button without it.
    QAction* shortcutAction() const { return m_shortcut; }
    QString title() const;
    bool shortcutActive() const;

    static QString title(int sendable);
    static QString help(int sendable, bool browserChosen, const QString& browser);

private:
    void press();

    const PostingState& m_posting;
    SendControl* m_send;
    const ReviewState& m_review;
    const PreferencesState& m_preferences;
    NoticeState& m_notices;
    Style m_style;
    QAbstractButton* m_button;
    QAction* m_shortcut = nullptr;
    int m_sendable = 0;
};

} // namespace corvane
