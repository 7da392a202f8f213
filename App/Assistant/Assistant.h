#pragma once

#include "Model/Ports/AssistantPort.h"

#include <memory>

namespace corvane {

class ClaudeTerminal;

// The assistant connection as the application builds it: the Claude Code workspace in the
// support folder and the bridge over the model.
class Assistant : public AssistantPort {
public:
    // `terminal` finds Claude Code and starts it for "Open in Claude Code".
    Assistant(QString supportDir, std::shared_ptr<ClaudeTerminal> terminal);

    void prepareWorkspace(quint16 port, const QString& token) override;
    std::shared_ptr<DesktopBridge> makeBridge(AppModel& model) override;
    bool openClaudeCode(const std::optional<QString>& prompt) override;

private:
    QString m_supportDir;
    std::shared_ptr<ClaudeTerminal> m_terminal;
};

} // namespace corvane
