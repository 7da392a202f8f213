#include "Driver/DriverAnswer.h"

namespace corvane {

void DriverLines::append(const QByteArray& data)
{
    // Taken lines are dropped here, once per read rather than once per line: a read holding many
    // short lines must not move the rest of the buffer for each of them.
    if (m_start > 0) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    m_buffer.append(data);
}

std::optional<QByteArray> DriverLines::next()
{
    const qsizetype end = m_buffer.indexOf('\n', m_start);
    if (end < 0)
        return std::nullopt;
    QByteArray line = m_buffer.mid(m_start, end - m_start);
    m_start = end + 1;
    return line;
}

std::optional<DriverAnswer> DriverAnswer::read(const QByteArray& line)
{
    if (line.isEmpty())
        return std::nullopt;
    JSON message;
    try {
        message = JSON::parse(line);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    const JSON* idValue = message.member(u"id");
    if (!idValue)
        return std::nullopt;
    const std::optional<qint64> id = idValue->integer();
    if (!id)
        return std::nullopt;
    DriverAnswer answer;
    answer.id = *id;
    if (const JSON* error = message.member(u"error"))
        answer.error = (*error)[u"message"].string().value_or(error->description());
    else if (const JSON* result = message.member(u"result"))
        answer.result = *result;
    return answer;
}

} // namespace corvane
