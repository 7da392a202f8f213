#pragma once

#include "API/Voice.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

namespace corvane {

class EmptyState;
class FindController;
class NoticeState;
class TextLabel;

// The sheet in which the user reads and changes a product's voice: how its drafted replies
// sound. It loads the voice when it opens and sends the whole voice back on Save; a failed load
// leaves only Cancel, a failed save keeps the sheet and its edits.
class VoiceSheet : public QWidget {
    Q_OBJECT
public:
    VoiceSheet(NoticeState& notices, FindController& findController, QString productID, QWidget* parent = nullptr);

    const QString& productID() const { return m_productID; }
    const std::optional<Voice>& voice() const { return m_voice; }
    const std::optional<QString>& error() const { return m_error; }
    enum class State { loading, loaded, failed };
    State state() const;

    // Controls the tests drive.
    QAbstractButton* saveButton() const { return m_save; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* speakButton(const QString& value) const;
    QLineEdit* toneField() const { return m_tone; }
    QPlainTextEdit* storyField() const { return m_story; }
    QPlainTextEdit* dosEditor() const { return m_dos; }
    QPlainTextEdit* dontsEditor() const { return m_donts; }
    QPlainTextEdit* phrasesEditor() const { return m_phrases; }
    // The footer naming where the voice was learned from, when the voice says.
    QString learnedFromText() const;

    void save();

Q_SIGNALS:
    // Cancel, or a save that went through: the sheet is done.
    void closeRequested();

private:
    QCoro::Task<void> load(QString productID);
    QCoro::Task<void> runSave(QString productID, Voice voice);
    void loaded(std::optional<Voice> voice);
    void failed(const QString& error);
    QWidget* buildForm();
    void showState();

    NoticeState& m_notices;
    FindController& m_findController;
    QString m_productID;
    std::optional<Voice> m_voice;
    std::optional<QString> m_error;

    QStackedWidget* m_stack;
    EmptyState* m_failed;
    QWidget* m_form = nullptr;
    QList<QAbstractButton*> m_speak;
    QLineEdit* m_tone = nullptr;
    QPlainTextEdit* m_story = nullptr;
    QPlainTextEdit* m_dos = nullptr;
    QPlainTextEdit* m_donts = nullptr;
    QPlainTextEdit* m_phrases = nullptr;
    TextLabel* m_learnedFrom = nullptr;
    QAbstractButton* m_save;
    QAbstractButton* m_cancel;
};

} // namespace corvane
