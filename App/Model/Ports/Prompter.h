#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane {

// A question put to the user in a dialog, with its buttons in order (the first is the default).
struct PromptQuestion {
    enum class Style { informational, warning, critical };
    QString message;
    QString informative;
    QStringList buttons;
    Style style = Style::informational;
    bool operator==(const PromptQuestion&) const = default;
};

// Asks the user and waits for the answer without blocking the event loop: everything else goes
// on while the dialog is up. The screens show the dialog; a queued answer (tests, scripted QA)
// is given without showing anything.
class Prompter {
public:
    virtual ~Prompter() = default;

    // The index of the button pressed, or -1 when the dialog was closed another way.
    QCoro::Task<int> ask(PromptQuestion question);

    // The answer to give to the next question instead of showing it.
    void setNextAnswer(int answer) { m_queued.append(answer); }
    // The questions asked so far, answered or not.
    const QList<PromptQuestion>& asked() const { return m_asked; }

protected:
    virtual QCoro::Task<int> present(PromptQuestion question) = 0;

private:
    QList<int> m_queued;
    QList<PromptQuestion> m_asked;
};

} // namespace corvane
