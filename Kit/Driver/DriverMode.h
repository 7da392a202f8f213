#pragma once

#include "Core/JSONCoding.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane {

// How the browser driver runs. `embedded`: our own copy, as a private daemon (`serve`) on a unix
// socket plus an `mcp` process attached to it. `installed`: a copy found on the system, one plain
// `mcp` process. Stored in the preferences as its raw value.
enum class DriverMode { embedded, installed };

QString id(DriverMode mode); // "embedded", "installed"
std::optional<DriverMode> driverModeFromRawValue(QStringView raw);
size_t qHash(DriverMode mode, size_t seed = 0);

template <> struct JsonCoding<DriverMode> {
    static DriverMode decode(const QJsonValue& json, const QString& path);
    static QJsonValue encode(DriverMode mode) { return id(mode); }
};

// How an outside MCP host starts the driver's MCP server itself.
struct DriverMCPLaunch {
    QString command;
    QStringList args;
    QMap<QString, QString> env;

    bool operator==(const DriverMCPLaunch&) const = default;
};

} // namespace corvane
