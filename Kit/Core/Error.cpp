/*
 * Builds the texts that errors carry; what derives its text from the subclass's errorDescription.
 */
#include "Core/Error.h"

namespace corvane {

const char* Error::what() const noexcept
{
    try {
        // Kept in a member because the returned pointer must outlive this call; the next call to
        // what replaces the bytes.
        m_what = errorDescription().toUtf8();
    } catch (...) {
        return "error";
    }
    return m_what.constData();
}

DecodingError::DecodingError(QString path, QString problem)
    : m_path(std::move(path))
    , m_problem(std::move(problem))
{
}

QString DecodingError::errorDescription() const
{
    if (m_path.isEmpty())
        return m_problem;
    return QStringLiteral("%1: %2").arg(m_path, m_problem);
}

EncodingError::EncodingError(QString problem)
    : m_problem(std::move(problem))
{
}

QString EncodingError::errorDescription() const
{
    return m_problem;
}

} // namespace corvane
