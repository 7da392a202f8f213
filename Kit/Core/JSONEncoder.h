#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>

namespace corvane {

// The one JSON style the system writes: store files, request bodies, driver lines, MCP answers
// and telemetry payloads. Compact, object keys sorted, "/" left unescaped, whole numbers below
// 10^15 written without a fraction. A number that is not finite throws EncodingError.
namespace JSONEncoder {
QByteArray sorted(const QJsonValue& value);
}

// Low-level pieces of the writer, shared with the free-form `JSON` value.
namespace json_write {
void appendString(QByteArray& out, QStringView text);
void appendNumber(QByteArray& out, double number); // throws EncodingError when not finite
} // namespace json_write

// Local files keep dates as seconds since 1 January 2001 00:00:00 UTC, with fractions.
double referenceSeconds(const QDateTime& date);
// An invalid date for a figure no date can hold.
QDateTime dateFromReferenceSeconds(double seconds);

} // namespace corvane
