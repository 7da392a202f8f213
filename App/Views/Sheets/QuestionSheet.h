#pragma once

#include "Model/Ports/Prompter.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>

class QPushButton;

namespace corvane {

class TextLabel;

// A question put to the user as a sheet of the window, in the application's look: the question in
// bold, its explanation under it, and its buttons in a row with the first, the default, last and
// filled. Every line is shown as plain text, whatever it holds: a thread title or a reply that
// looks like markup reads as it stands, and nothing in it is a link. Escape closes it unanswered.
class QuestionSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 440;
    // Past this the explanation scrolls, so the buttons stay in reach however long it is.
    static constexpr int tallestExplanation = 360;

    QuestionSheet(const PromptQuestion& question, QWidget* parent = nullptr);

    QString text() const;
    QString informativeText() const;
    // In the question's order: the first is the default.
    const QList<QPushButton*>& buttons() const { return m_buttons; }
    // The index of the button that closed the sheet; -1 while open or when it closed another way.
    int answer() const { return m_answer; }

    // Presents the sheet over its window; it deletes itself once closed, with `answer()` set
    // when it finishes.
    static void present(QuestionSheet* sheet);
    // Presents the sheet and waits for the answer. Taken down with its window, unanswered, it
    // answers -1.
    static QCoro::Task<int> ask(QuestionSheet* sheet);

private:
    TextLabel* m_text;
    TextLabel* m_informative;
    QList<QPushButton*> m_buttons;
    int m_answer = -1;
};

} // namespace corvane
