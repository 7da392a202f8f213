/*
 * Converts a driver mode to and from its stored text, using one table for both directions so that
 * they agree.
 */
#include "Driver/DriverMode.h"

#include <QHashFunctions>
#include <array>

namespace corvane {

namespace {

// Rows must stay in the enum's order, because id() indexes by value: `installed` is 1 and picks
// the second row.
constexpr std::array<std::pair<DriverMode, const char16_t*>, 2> rawValues{ {
    { DriverMode::embedded, u"embedded" },
    { DriverMode::installed, u"installed" },
} };

} // namespace

QString id(DriverMode mode)
{
    return QString::fromUtf16(rawValues[static_cast<size_t>(mode)].second);
}

std::optional<DriverMode> driverModeFromRawValue(QStringView raw)
{
    for (const auto& [mode, text] : rawValues) {
        // The match is exact, case included: "Embedded" finds no row, and decode() then throws.
        if (raw == QStringView(text))
            return mode;
    }
    return std::nullopt;
}

size_t qHash(DriverMode mode, size_t seed)
{
    return ::qHash(static_cast<int>(mode), seed);
}

DriverMode JsonCoding<DriverMode>::decode(const QJsonValue& json, const QString& path)
{
    const QString raw = JsonCoding<QString>::decode(json, path);
    if (const auto mode = driverModeFromRawValue(raw))
        return *mode;
    throw DecodingError(path, QStringLiteral("unknown driver mode \"%1\"").arg(raw));
}

} // namespace corvane
