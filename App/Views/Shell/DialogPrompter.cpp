/*
 * Opens a new QuestionSheet on the current window and returns its awaited answer.
 */
#include "Views/Shell/DialogPrompter.h"

#include "Views/Sheets/QuestionSheet.h"

namespace corvane {

QCoro::Task<int> DialogPrompter::present(PromptQuestion question)
{
    co_return co_await QuestionSheet::ask(new QuestionSheet(question, m_window));
}

} // namespace corvane
