#include "Assistant/Assistant.h"

#include "Assistant/ClaudeWorkspace.h"
#include "Assistant/DesktopBridgeImpl.h"
#include "Model/AppModel.h"

namespace corvane {

Assistant::Assistant(const AppServices& services)
    : Assistant(AppModel::supportFolder(services.dataRoot, services.profile),
        ClaudeDriver::makeContext(services, AppModel::supportFolder(services.dataRoot, services.profile), URLPolicy()))
{
}

Assistant::Assistant(QString supportDir, ClaudeDriver::Context context)
    : m_supportDir(std::move(supportDir))
    , m_context(std::move(context))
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
    return ClaudeWorkspace::openClaudeCode(m_context, m_supportDir, prompt);
}

} // namespace corvane
