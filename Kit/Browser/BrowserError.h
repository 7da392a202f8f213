#pragma once

#include "Core/Error.h"

#include <QString>

namespace corvane {

// What browser code throws. The message is the whole user-facing sentence; nothing switches on
// the kind, which only records whether something was missing or an action was declined.
class BrowserError : public Error {
public:
    enum class Kind { notFound, refused };

    static BrowserError notFound(QString message) { return BrowserError(Kind::notFound, std::move(message)); }
    static BrowserError refused(QString message) { return BrowserError(Kind::refused, std::move(message)); }

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    QString errorDescription() const override { return m_message; }

private:
    BrowserError(Kind kind, QString message)
        : m_kind(kind)
        , m_message(std::move(message))
    {
    }

    Kind m_kind;
    QString m_message;
};

} // namespace corvane
