#pragma once

#include "Core/Error.h"

#include <QString>

namespace corvane {

// What the driver client throws; the description is the text the user sees.
class DriverError : public Error {
public:
    enum class Kind { notInstalled, exited, timeout, tool, protocolError, notRunning };

    static DriverError notInstalled(QString path) { return DriverError(Kind::notInstalled, std::move(path)); }
    static DriverError exited(QString detail) { return DriverError(Kind::exited, std::move(detail)); }
    static DriverError timeout(QString what) { return DriverError(Kind::timeout, std::move(what)); }
    static DriverError tool(QString name, QString message)
    {
        return DriverError(Kind::tool, std::move(name), std::move(message));
    }
    static DriverError protocolError(QString message) { return DriverError(Kind::protocolError, std::move(message)); }
    static DriverError notRunning() { return DriverError(Kind::notRunning, QString()); }

    Kind kind() const { return m_kind; }
    // The case's payload: the path, the detail, what timed out, the tool's name or the message.
    const QString& payload() const { return m_payload; }
    // The tool case's message.
    const QString& message() const { return m_message; }

    QString errorDescription() const override;

    friend bool operator==(const DriverError& a, const DriverError& b)
    {
        return a.m_kind == b.m_kind && a.m_payload == b.m_payload && a.m_message == b.m_message;
    }

private:
    DriverError(Kind kind, QString payload, QString message = {})
        : m_kind(kind)
        , m_payload(std::move(payload))
        , m_message(std::move(message))
    {
    }

    Kind m_kind;
    QString m_payload;
    QString m_message;
};

// A child process that could not be launched, or a pipe that could not be written: the
// platform's own wording.
class ProcessError : public Error {
public:
    explicit ProcessError(QString message)
        : m_message(std::move(message))
    {
    }
    QString errorDescription() const override { return m_message; }

private:
    QString m_message;
};

} // namespace corvane
