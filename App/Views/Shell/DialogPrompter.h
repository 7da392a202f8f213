#pragma once

#include "Model/Ports/Prompter.h"

#include <QPointer>
#include <QWidget>

namespace corvane {

// Puts a question to the user in a message box over the main window. The box is opened, not run:
// the caller waits for the answer while the event loop goes on serving everything else.
class DialogPrompter : public Prompter {
public:
    // The window the boxes belong to; none gives free-standing boxes.
    void setWindow(QWidget* window) { m_window = window; }

protected:
    QCoro::Task<int> present(PromptQuestion question) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace corvane
