// What the settings screen shows and changes of posting: the access rows, the long-lived Claude
// code, the backup brain and the sites' sign-ins.
#include "Core/Keychain.h"
#include "Model/SecretWrite.h"
#include "Posting/BrowserProfile.h"
#include "Posting/ClaudeDriver.h"
#include "Posting/ClaudeSetup.h"
#include "Posting/LocalModel.h"
#include "Posting/Permissions.h"
#include "Posting/PostingContext.h"
#include "Posting/PostingService.h"

namespace corvane {

bool PostingService::showsBrowserAccess() const
{
    return m_permissions->showsBrowserAccess();
}

bool PostingService::browserAccessAllowed() const
{
    return !m_permissions->browserAccessMissing();
}

bool PostingService::hasClaudeLongCode() const
{
    return ClaudeDriver::longCode(m_context.claudeContext()).has_value();
}

QCoro::Task<bool> PostingService::saveClaudeLongCode(QString code)
{
    const std::shared_ptr<Keychain> keychain = m_context.keychain;
    const bool stored = co_await storeSecret(keychain, code, ClaudeDriver::longCodeAccount());
    // A code only this run would know is not kept: the user is told it was not saved.
    if (!stored)
        keychain->set(std::nullopt, ClaudeDriver::longCodeAccount());
    co_return stored;
}

QCoro::Task<bool> PostingService::removeClaudeLongCode()
{
    co_return co_await storeSecret(m_context.keychain, std::nullopt, ClaudeDriver::longCodeAccount());
}

PostingPort::BackupBrain PostingService::backupBrain() const
{
    const LocalModel* brain = m_context.parts.localModel.get();
    if (!brain)
        return {};
    return BackupBrain{ brain->runtime().has_value(), brain->installed(), brain->downloading(), brain->sizeOnDisk() };
}

QCoro::Task<std::optional<QString>> PostingService::downloadBackupBrain()
{
    const std::shared_ptr<LocalModel> brain = m_context.parts.localModel;
    if (!brain)
        co_return std::nullopt;
    co_return co_await brain->download();
}

void PostingService::removeBackupBrain()
{
    if (m_context.parts.localModel)
        m_context.parts.localModel->remove();
}

QCoro::Task<void> PostingService::checkSignIns()
{
    co_await m_browserProfile->checkSignIns();
}

QCoro::Task<void> PostingService::openToSignIn(QString url)
{
    co_await m_browserProfile->openToSignIn(url);
}

} // namespace corvane
