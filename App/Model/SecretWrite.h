#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace corvane {

class Keychain;

// Changes one account's secret (removes it for none) and waits until the Secret Service has the
// change. False when it did not take it: the secret then holds in memory for this run only, and
// whoever asked must not tell the user it was saved.
QCoro::Task<bool> storeSecret(std::shared_ptr<Keychain> keychain, std::optional<QString> value, QString account);

} // namespace corvane
