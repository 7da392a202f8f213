#pragma once

#include "Core/Error.h"

#include <QObject>

namespace corvane {

// An explicit stop for a flow that waits: whoever holds the token cancels it, and every wait or
// request that watches it ends at once.
class CancellationToken : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel();
    bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// What a cancelled flow throws.
class CancelledError : public Error {
public:
    QString errorDescription() const override;
};

} // namespace corvane
