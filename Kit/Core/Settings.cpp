#include "Core/Settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <cmath>

namespace corvane {

namespace {

std::mutex sharedLock;
QString sharedPath;
Settings* sharedInstance = nullptr;

} // namespace

Settings::Settings(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

Settings::~Settings() = default;

QString Settings::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Corvane/settings.ini");
}

Settings& Settings::shared()
{
    std::lock_guard guard(sharedLock);
    if (!sharedInstance)
        sharedInstance = new Settings(sharedPath.isEmpty() ? defaultFilePath() : sharedPath);
    return *sharedInstance;
}

void Settings::useSharedFile(const QString& filePath)
{
    std::lock_guard guard(sharedLock);
    sharedPath = filePath;
    delete sharedInstance;
    sharedInstance = nullptr;
}

QString Settings::filePath() const
{
    std::lock_guard guard(m_lock);
    return m_settings->fileName();
}

bool Settings::contains(const QString& key) const
{
    std::lock_guard guard(m_lock);
    return m_arguments.contains(key) || m_settings->contains(key);
}

QVariant Settings::value(const QString& key) const
{
    std::lock_guard guard(m_lock);
    if (const auto given = m_arguments.constFind(key); given != m_arguments.cend())
        return *given;
    return m_settings->value(key);
}

void Settings::takeArguments(const QStringList& arguments)
{
    QStringList taken;
    {
        std::lock_guard guard(m_lock);
        for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
            const QString& name = arguments.at(i);
            if (!name.startsWith(u"-CV") && !name.startsWith(u"-cv."))
                continue;
            m_arguments.insert(name.mid(1), arguments.at(i + 1));
            taken.append(name.mid(1));
            ++i;
        }
    }
    for (const QString& key : std::as_const(taken))
        Q_EMIT changed(key);
}

std::optional<QString> Settings::string(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> Settings::boolean(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    // INI files hand every value back as text.
    const QString text = v.toString().trimmed().toLower();
    if (text == u"true" || text == u"1" || text == u"yes")
        return true;
    if (text == u"false" || text == u"0" || text == u"no" || text.isEmpty())
        return false;
    return std::nullopt;
}

std::optional<qint64> Settings::integer(const QString& key) const
{
    const QVariant v = value(key);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    // A fraction is cut toward zero; a figure no whole number can hold (1e30, nan) reads as none.
    const double d = std::trunc(v.toDouble(&ok));
    if (!ok || !(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<double> Settings::number(const QString& key) const
{
    const QVariant v = value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    {
        std::lock_guard guard(m_lock);
        m_settings->setValue(key, value);
        m_settings->sync();
    }
    Q_EMIT changed(key);
}

void Settings::remove(const QString& key)
{
    {
        std::lock_guard guard(m_lock);
        m_settings->remove(key);
        m_settings->sync();
    }
    Q_EMIT changed(key);
}

} // namespace corvane
