#include "Core/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <cmath>
#include <unistd.h>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(settingsLog, "corvane.store")

std::mutex sharedLock;
QString sharedPath;
Settings* sharedInstance = nullptr;

// Lines of an INI file that are none of blank, comment, section or key: the INI reader skips
// them, and with them whatever keys they held. Text that is not UTF-8 is all damage.
int damagedIniLines(const QByteArray& bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(bytes);
    if (decode.hasError() || bytes.contains('\0'))
        return std::max<int>(1, int(bytes.count('\n')));
    int damaged = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#') || line.contains(u'='))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']'))
            continue;
        ++damaged;
    }
    return damaged;
}

} // namespace

Settings::Settings(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    const int damaged = damagedIniLines(bytes);
    if (damaged == 0 && m_settings->status() != QSettings::FormatError)
        return;
    // The next change rewrites the file from what could be read; the rest would be gone with
    // no trace, so a copy of the file as it was is kept beside it.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = filePath + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = filePath + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    const bool linked = ::link(QFile::encodeName(filePath).constData(), QFile::encodeName(aside).constData()) == 0;
    if (!linked && writeFileAtomically(aside, bytes))
        aside.clear();
    qCWarning(settingsLog, "%s could not be read whole; %s", qUtf8Printable(QDir::toNativeSeparators(filePath)),
        aside.isEmpty() ? "keeping a copy of it failed"
                        : qUtf8Printable(QStringLiteral("it was kept as ") + QDir::toNativeSeparators(aside)));
    StoreEvent event;
    event.kind = StoreEvent::Kind::keptAside;
    event.path = filePath;
    event.aside = aside;
    event.damagedRecords = damaged;
    event.keptRecords = int(m_settings->allKeys().size());
    m_damage = event;
    StoreReports::shared().report(event);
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
