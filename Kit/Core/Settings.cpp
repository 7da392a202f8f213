#include "Core/Settings.h"

#include "Core/IniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStringDecoder>
#include <cerrno>
#include <cmath>
#include <unistd.h>
#include <utility>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(settingsLog, "corvane.store")

std::mutex sharedLock;
QString sharedPath;
Settings* sharedInstance = nullptr;

// Another copy holding the lock longer than this is stuck; the save goes ahead without it.
constexpr std::chrono::milliseconds lockWait(5000);

std::optional<QByteArray> readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Removes the file; nothing when there was none.
std::optional<FileWriteError> removeFile(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return std::nullopt;
    return FileWriteError{ QStringLiteral("remove"), errno, path };
}

} // namespace

// Each line of the file on its own: the INI reader skips a line that is none of blank, comment,
// section or key, and with it whatever key it held; it reads a line that is not UTF-8 as if it
// were, so the value it gives is not the value that was written.
Settings::IniDamage Settings::iniDamage(const QByteArray& bytes)
{
    IniDamage damage;
    QString section;
    const auto keyIn = [&](const QString& name) {
        return section.isEmpty() || section.compare(u"General", Qt::CaseInsensitive) == 0 ? name
                                                                                          : section + u'/' + name;
    };
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        QStringDecoder decode(QStringDecoder::Utf8);
        const QString text = QString(decode(line)).trimmed();
        if (decode.hasError() || line.contains('\0')) {
            ++damage.lines;
            const qsizetype equals = line.indexOf('=');
            QStringDecoder decodeName(QStringDecoder::Utf8);
            const QString name = equals < 0 ? QString() : QString(decodeName(line.left(equals))).trimmed();
            if (name.isEmpty() || decodeName.hasError() || name.contains(QChar::Null))
                damage.unnamed = true;
            else
                damage.keys.append(keyIn(name));
            continue;
        }
        // The INI reader takes only ";" for a comment.
        if (text.isEmpty() || text.startsWith(u';'))
            continue;
        if (text.startsWith(u'[') && text.endsWith(u']')) {
            section = text.mid(1, text.size() - 2);
            continue;
        }
        if (text.contains(u'='))
            continue;
        ++damage.lines;
        damage.unnamed = true;
    }
    return damage;
}

Settings::Settings(const QString& filePath, std::shared_ptr<StoreWatch> watch, QObject* parent)
    : QObject(parent)
    , m_path(filePath)
    , m_watch(std::move(watch))
{
    m_known = readBytes(m_path);
    bool whole = true;
    m_values = IniFile::read(m_path, &whole);
    if (m_known)
        m_damage = keepAsideIfDamaged(*m_known, whole);
    if (m_damage && m_watch)
        m_watch->report(*m_damage);
}

QString Settings::keepAside(const QByteArray& bytes) const
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    // A second name for the same bytes needs no room on a full disk.
    const bool linked = ::link(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) == 0;
    if (!linked && writeFileAtomically(aside, bytes))
        return QString();
    return aside;
}

std::optional<StoreEvent> Settings::keepAsideIfDamaged(const QByteArray& bytes, bool readWhole)
{
    IniDamage damage = iniDamage(bytes);
    // The reader found a line wrong that passes for a good one here.
    if (!readWhole && damage.lines == 0) {
        damage.lines = 1;
        damage.unnamed = true;
    }
    // No copy writes an empty file (one without keys is removed): an empty one is what a write
    // cut short or a file system that lost the file's blocks leaves, and any key may have been in it.
    const bool emptied = bytes.isEmpty();
    if (emptied)
        damage.unnamed = true;
    m_asidePending = false;
    if (damage.lines == 0 && !emptied)
        return std::nullopt;
    // A garbled value is not what was written: it is not taken for one.
    for (const QString& key : damage.keys)
        m_values.remove(key);
    m_lost = damage;
    // The next change rewrites the file from what could be read; the rest would be gone with
    // no trace, so a copy of the file as it was is kept beside it. Without one the file is not
    // written over.
    const QString aside = keepAside(bytes);
    m_asidePending = aside.isEmpty();
    qCWarning(settingsLog, "%s could not be read whole; %s", qUtf8Printable(QDir::toNativeSeparators(m_path)),
        aside.isEmpty() ? "keeping a copy of it failed"
                        : qUtf8Printable(QStringLiteral("it was kept as ") + QDir::toNativeSeparators(aside)));
    StoreEvent event;
    event.kind = StoreEvent::Kind::keptAside;
    event.path = m_path;
    event.aside = aside;
    event.damagedRecords = damage.lines;
    event.keptRecords = int(m_values.size());
    return event;
}

bool Settings::mayHaveLost(const QString& key) const
{
    std::lock_guard guard(m_lock);
    return m_lost.keys.contains(key) || (m_lost.unnamed && !m_values.contains(key));
}

Settings::~Settings()
{
    if (m_watch)
        m_watch->forget(this);
}

void Settings::setWatch(std::shared_ptr<StoreWatch> watch)
{
    std::shared_ptr<StoreWatch> earlier;
    {
        std::lock_guard guard(m_lock);
        earlier = std::exchange(m_watch, std::move(watch));
    }
    if (earlier && earlier != m_watch)
        earlier->forget(this);
}

QString Settings::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Corvane/settings.ini");
}

Settings& Settings::shared()
{
    std::lock_guard guard(sharedLock);
    if (!sharedInstance)
        sharedInstance = new Settings(sharedPath.isEmpty() ? defaultFilePath() : sharedPath, nullptr);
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
    return m_path;
}

bool Settings::contains(const QString& key) const
{
    std::lock_guard guard(m_lock);
    return m_arguments.contains(key) || m_values.contains(key);
}

QVariant Settings::value(const QString& key) const
{
    std::lock_guard guard(m_lock);
    if (const auto given = m_arguments.constFind(key); given != m_arguments.cend())
        return *given;
    return m_values.value(key);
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
        m_unsaved.insert(key, value);
    }
    saveUnsaved();
    Q_EMIT changed(key);
}

void Settings::remove(const QString& key)
{
    {
        std::lock_guard guard(m_lock);
        // As in Qt's settings, a key goes with the keys of its group.
        const QString group = key + u'/';
        m_unsaved.insert(key, std::nullopt);
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            if (it.key().startsWith(group))
                m_unsaved.insert(it.key(), std::nullopt);
    }
    saveUnsaved();
    Q_EMIT changed(key);
}

void Settings::saveUnsaved()
{
    QList<StoreEvent> events;
    bool saved = false;
    std::shared_ptr<StoreWatch> watch;
    {
        std::lock_guard guard(m_lock);
        events = save();
        saved = m_unsaved.isEmpty();
        watch = m_watch;
    }
    if (!watch)
        return;
    for (const StoreEvent& event : std::as_const(events))
        watch->report(event);
    if (saved)
        watch->saved(this);
    else
        watch->failed(this, [this] { saveUnsaved(); });
}

QList<StoreEvent> Settings::save()
{
    QList<StoreEvent> events;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Other copies of the application save this file too, through Qt's settings or through
    // this: both take this lock and read the file again under it, so what another copy saved in
    // between stays and only this copy's own changes go over it. A lock that cannot be had (a
    // full disk has no room for its file either) does not stop the save, which replaces the
    // file whole or not at all.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.tryLock(lockWait);
    const std::optional<QByteArray> onDisk = readBytes(m_path);
    if (onDisk != m_known) {
        bool whole = true;
        m_values = IniFile::read(m_path, &whole);
        m_known = onDisk;
        if (onDisk) {
            if (std::optional<StoreEvent> damage = keepAsideIfDamaged(*onDisk, whole))
                events.append(*damage);
        }
    }
    for (auto it = m_unsaved.cbegin(); it != m_unsaved.cend(); ++it) {
        if (it.value())
            m_values.insert(it.key(), *it.value());
        else
            m_values.remove(it.key());
    }
    const auto failed = [&](const FileWriteError& error) {
        const StoreEvent event = StoreEvent::notSavedLogged(m_path, error);
        if (m_failing)
            return;
        m_failing = true;
        events.append(event);
    };
    if (m_asidePending && onDisk) {
        if (keepAside(*onDisk).isEmpty()) {
            failed({ QStringLiteral("keep aside"), errno, m_path });
            return events;
        }
        m_asidePending = false;
    }
    const QByteArray bytes = IniFile::bytes(m_values);
    if (const std::optional<FileWriteError> error
        = bytes.isEmpty() ? removeFile(m_path) : writeFileAtomically(m_path, bytes)) {
        failed(*error);
        return events;
    }
    m_known = bytes.isEmpty() ? std::nullopt : std::optional(bytes);
    m_unsaved.clear();
    if (m_failing) {
        m_failing = false;
        StoreEvent event;
        event.kind = StoreEvent::Kind::saved;
        event.path = m_path;
        events.append(event);
    }
    return events;
}

} // namespace corvane
