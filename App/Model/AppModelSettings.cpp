// What the settings screen asks of the model beyond the preferences themselves.
#include "Core/Keychain.h"
#include "MCP/LocalMCPServer.h"
#include "Model/AppModel.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/AssistantPort.h"
#include "Model/SecretWrite.h"
#include "Model/StartupController.h"

#include <QClipboard>
#include <QMimeData>
#include <QPointer>

namespace corvane {

void AppModel::setMcpEnabled(bool on)
{
    updatePrefs([on](Prefs& prefs) { prefs.mcpEnabled = on; });
    if (on) {
        m_startupController->startMCP();
        return;
    }
    // The last start's error stays: only a start that works clears it.
    if (const std::shared_ptr<LocalMCPServer> server = m_mcpServer) {
        server->stop();
        setMcpServer(nullptr);
    }
}

QCoro::Task<void> AppModel::copyClaudeCodeCommand()
{
    const QPointer<AppModel> self(this);
    const std::shared_ptr<Keychain> keychain = m_services.keychain;
    if (m_services.clipboard)
        m_services.clipboard->clear();
    // The token the server answers to may still be on its way from the Secret Service; a token
    // made before it arrives would replace it.
    if (!keychain->isLoaded())
        co_await keychain->flush();
    if (!self)
        co_return;

    // The running server's own port; without one, the port a start would use.
    const quint16 port = m_mcpServer ? m_mcpServer->port() : prefs().mcpPort;
    std::optional<QString> token = keychain->get(mcpTokenAccount());
    bool kept = true;
    if (!token) {
        // The server reads its token from the keychain at every request, so it holds this one
        // from now on.
        token = Keychain::randomToken(32);
        kept = co_await storeSecret(keychain, token, mcpTokenAccount());
        if (!self)
            co_return;
        if (m_services.assistant)
            m_services.assistant->prepareWorkspace(port, *token);
    }

    if (m_services.clipboard) {
        auto* data = new QMimeData;
        data->setText(LocalMCPServer::claudeCodeCommand(port, *token));
        // Clipboard managers that honour the hint keep the line out of their history.
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        m_services.clipboard->setMimeData(data);
    }
    if (!kept)
        say(ModelTexts::mcpTokenNotSaved(), true, false);
}

} // namespace corvane
