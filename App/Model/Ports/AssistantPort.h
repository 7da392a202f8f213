#pragma once

#include "MCP/DesktopBridge.h"

#include <QString>
#include <memory>
#include <optional>

namespace corvane {

class AppModel;

// What the model core asks of the assistant connection when it starts the local MCP server.
// The assistant connection implements it.
class AssistantPort {
public:
    virtual ~AssistantPort() = default;
    // Writes or rewrites the Claude Code workspace so that Claude reaches the server with this
    // token on this port.
    virtual void prepareWorkspace(quint16 port, const QString& token) = 0;
    // The bridge through which the server's tools act on the model; it must not keep the
    // model alive.
    virtual std::shared_ptr<DesktopBridge> makeBridge(AppModel& model) = 0;
    // Opens Claude Code in a terminal inside the workspace, with the prompt when one is given;
    // false, opening nothing, when Claude Code is not installed or no terminal could start.
    virtual bool openClaudeCode(const std::optional<QString>& prompt) = 0;
};

} // namespace corvane
