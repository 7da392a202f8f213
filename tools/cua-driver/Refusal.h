#pragma once

#include "Core/Error.h"

namespace corvane::cua {

// A tool that declines: the code and hint go back to the caller in the tool's own result.
class Refusal : public Error {
public:
    Refusal(QString code, QString hint)
        : m_code(std::move(code))
        , m_hint(std::move(hint))
    {
    }
    QString errorDescription() const override { return m_hint; }
    const QString& code() const { return m_code; }

private:
    QString m_code;
    QString m_hint;
};

} // namespace corvane::cua
