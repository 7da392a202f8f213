#include "API/NetworkError.h"

namespace corvane {

NetworkError::NetworkError(QNetworkReply::NetworkError code, QString text)
    : m_code(code)
    , m_text(std::move(text))
{
}

InvalidAddressError::InvalidAddressError(QString path)
    : m_path(std::move(path))
{
}

QString InvalidAddressError::errorDescription() const
{
    return QStringLiteral("Can't form a server address for \"%1\".").arg(m_path);
}

} // namespace corvane
