#include "Model/SecretWrite.h"

#include "Core/Keychain.h"

namespace corvane {

QCoro::Task<bool> storeSecret(std::shared_ptr<Keychain> keychain, std::optional<QString> value, QString account)
{
    // Only this account's failure counts: another account's earlier trouble is not this write's.
    auto failed = std::make_shared<bool>(false);
    const QMetaObject::Connection watch = QObject::connect(keychain.get(), &Keychain::writeFailed, keychain.get(),
        [failed, account](const QString& which, const QString&) {
            if (which == account)
                *failed = true;
        });
    keychain->set(value, account);
    co_await keychain->flush();
    QObject::disconnect(watch);
    co_return !*failed;
}

} // namespace corvane
