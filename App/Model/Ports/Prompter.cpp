/*
 * Records each question, then answers from the queue, oldest first, or else waits on the dialog.
 */
#include "Model/Ports/Prompter.h"

namespace corvane {

QCoro::Task<int> Prompter::ask(PromptQuestion question)
{
    m_asked.append(question);
    if (!m_queued.isEmpty())
        co_return m_queued.takeFirst();
    const int answer = co_await present(std::move(question));
    co_return answer;
}

} // namespace corvane
