#pragma once

#include <QDialog>
#include <QWidget>

class QAbstractButton;

namespace corvane {

class BrowserChoiceView;
class PostingState;
class PreferencesState;
class SettingsController;
class SendControl;
struct AppServices;

// The question "Post from which browser?", asked once in front of the first send. Answering it
// sends what was held; "Not now" (or Escape, or closing the window) drops the held send. The
// sheet goes only through the model.
class BrowserQuestionSheet : public QDialog {
    Q_OBJECT
public:
    BrowserQuestionSheet(PostingState& posting, PreferencesState& preferences, const AppServices& services,
        SettingsController& settingsController, QWidget* parent = nullptr);

    BrowserChoiceView* choice() const { return m_choice; }
    QAbstractButton* notNowButton() const { return m_notNow; }
    QAbstractButton* sendButton() const { return m_send; }

    // Escape and the window's close button: "Not now" while the question is still asked.
    void reject() override;

private:
    void refresh();
    void notNow();

    PostingState& m_posting;
    SettingsController& m_settingsController;
    SendControl* m_sendControl;
    BrowserChoiceView* m_choice;
    QAbstractButton* m_notNow;
    QAbstractButton* m_send;
};

} // namespace corvane
