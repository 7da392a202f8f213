/*
 * Joins the workspace functions to the bridge: the support folder and terminal given at
 * construction are passed on with each call, while every makeBridge call builds a new bridge over
 * the model. openClaudeCode dereferences the terminal, so it must not be null.
 */
#include "Assistant/Assistant.h"

#include "Assistant/ClaudeWorkspace.h"
#include "Assistant/DesktopBridgeImpl.h"
#include "Model/Ports/ClaudeTerminal.h"

namespace corvane {

Assistant::Assistant(QString supportDir, std::shared_ptr<ClaudeTerminal> terminal)
    : m_supportDir(std::move(supportDir))
    , m_terminal(std::move(terminal))
{
}

void Assistant::prepareWorkspace(quint16 port, const QString& token)
{
    ClaudeWorkspace::prepare(m_supportDir, port, token);
}

std::shared_ptr<DesktopBridge> Assistant::makeBridge(AppModel& model)
{
    return std::make_shared<DesktopBridgeImpl>(model);
}

bool Assistant::openClaudeCode(const std::optional<QString>& prompt)
{
    return ClaudeWorkspace::openClaudeCode(*m_terminal, m_supportDir, prompt);
}

} // namespace corvane
