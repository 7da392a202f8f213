// The settings store over whatever its INI file holds: every key reads through each typed reading
// without failing, and a whole number read from a fraction or an exponent is that number cut
// toward zero, or nothing when no whole number of that size exists.

#include "Core/Settings.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>

using namespace corvane;

namespace {

QTemporaryDir* folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QString path = folder->filePath(QStringLiteral("settings.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(fuzz::bytes(data, size));
    }
    const Settings settings(path, nullptr);
    QSettings raw(path, QSettings::IniFormat);
    for (const QString& key : raw.allKeys()) {
        settings.string(key);
        settings.boolean(key);
        const std::optional<qint64> whole = settings.integer(key);
        const std::optional<double> number = settings.number(key);
        if (whole && number && std::isfinite(*number) && std::abs(*number) < 9e15)
            FUZZ_CHECK(*whole == static_cast<qint64>(std::trunc(*number)));
    }
    return 0;
}
