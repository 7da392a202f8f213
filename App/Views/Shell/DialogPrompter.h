#pragma once

#include "Model/Ports/Prompter.h"

#include <QPointer>
#include <QWidget>

namespace corvane {

// Puts a question to the user in a sheet of the main window. The sheet is opened, not run: the
// caller waits for the answer while the event loop goes on serving everything else.
class DialogPrompter : public Prompter {
public:
    // The window the sheets belong to; none gives free-standing ones.
    void setWindow(QWidget* window) { m_window = window; }

protected:
    QCoro::Task<int> present(PromptQuestion question) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace corvane
