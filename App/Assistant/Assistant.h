#pragma once

#include "Model/Ports/AssistantPort.h"
#include "Posting/ClaudeDriver.h"

namespace corvane {

struct AppServices;

// The assistant connection as the application builds it: the Claude Code workspace in the
// support folder and the bridge over the model.
class Assistant : public AssistantPort {
public:
    // The support folder and the places Claude Code is looked for come from the services.
    explicit Assistant(const AppServices& services);
    Assistant(QString supportDir, ClaudeDriver::Context context);

    void prepareWorkspace(quint16 port, const QString& token) override;
    std::shared_ptr<DesktopBridge> makeBridge(AppModel& model) override;
    bool openClaudeCode(const std::optional<QString>& prompt) override;

private:
    QString m_supportDir;
    ClaudeDriver::Context m_context;
};

} // namespace corvane
