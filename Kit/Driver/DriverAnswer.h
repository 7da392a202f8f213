#pragma once

#include "Core/JSON.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace corvane {

// The driver's standard output cut into lines. A line may arrive split over several reads and one
// read may hold several lines; bytes after the last line feed wait for the next read.
class DriverLines {
public:
    void append(const QByteArray& data);
    // The next whole line without its line feed (empty lines included), or nothing for now.
    std::optional<QByteArray> next();

private:
    QByteArray m_buffer;
    qsizetype m_start = 0; // the lines before it are taken; they are cut off at the next append
};

// One answer from the driver: the request it answers, and its result or its error message.
struct DriverAnswer {
    qint64 id = 0;
    JSON result; // null when the answer has none
    std::optional<QString> error; // set for an error answer

    // The answer one line carries, or nothing for lines that answer no request: not JSON, not an
    // object, or without an id that reads as a whole number (notifications, the driver's own
    // requests).
    static std::optional<DriverAnswer> read(const QByteArray& line);
};

} // namespace corvane
