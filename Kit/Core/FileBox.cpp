#include "Core/FileBox.h"

#include "Core/JSONStrings.h"
#include "Core/StoreWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// The application's log, which it shows and keeps for support.
Q_LOGGING_CATEGORY(storeLog, "corvane.store")

QString asideName(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    return aside;
}

} // namespace

namespace filebox_detail {

std::optional<QList<QJsonValue>> salvageArrayElements(const QByteArray& bytes, bool& cut)
{
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (i < n && isSpace(bytes.at(i)))
        ++i;
    if (i == n || bytes.at(i) != '[')
        return std::nullopt;
    ++i;
    QList<QJsonValue> elements;
    // Element boundaries are the commas at the array's own depth, outside strings.
    qsizetype start = i;
    int depth = 0;
    JSONStrings strings;
    const auto take = [&](qsizetype end) {
        const QByteArray piece = bytes.mid(start, end - start).trimmed();
        if (piece.isEmpty())
            return;
        try {
            elements.append(parseJsonBytes(piece));
        } catch (const Error&) {
            elements.append(QJsonValue(QJsonValue::Undefined));
        }
    };
    for (; i < n; ++i) {
        const char c = bytes.at(i);
        if (!strings.outside(c))
            continue;
        if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 0) {
                take(i);
                cut = false;
                return elements;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            take(i);
            start = i + 1;
        }
    }
    // The text ends inside the array: what is left is a record cut off part way.
    take(n);
    cut = true;
    return elements;
}

} // namespace filebox_detail

FileBoxStorage::FileBoxStorage(QString path, std::shared_ptr<StoreWatch> watch, std::function<void()> saveAgain)
    : m_path(std::move(path))
    , m_watch(std::move(watch))
    , m_saveAgain(std::move(saveAgain))
{
    Q_ASSERT(m_watch);
}

std::optional<QByteArray> FileBoxStorage::read(QDateTime& modified) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    modified = file.fileTime(QFileDevice::FileModificationTime);
    return file.readAll();
}

bool FileBoxStorage::makeAsideCopy()
{
    const QString aside = asideName(m_path);
    // A second name for the same bytes needs no room on a full disk; a copy is the fall-back
    // where the file system has no links.
    bool made = ::link(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) == 0;
    if (!made) {
        QFile file(m_path);
        made = file.open(QIODevice::ReadOnly) && !writeFileAtomically(aside, file.readAll());
        // The copy keeps the time the file was last written, as a link would: it says which days
        // the lost records may belong to, also to the launches that read it later.
        struct stat original;
        if (made && ::stat(QFile::encodeName(m_path).constData(), &original) == 0) {
            const struct timespec times[2] = { { 0, UTIME_OMIT }, original.st_mtim };
            ::utimensat(AT_FDCWD, QFile::encodeName(aside).constData(), times, 0);
        }
    }
    if (!made)
        return false;
    m_aside = aside;
    m_asidePending = false;
    return true;
}

void FileBoxStorage::keepAside(const std::optional<QByteArray>& salvaged, StoreDamage& damage, int kept)
{
    std::optional<StoreEvent> notSaved;
    {
        std::lock_guard guard(m_writeLock);
        if (!makeAsideCopy()) {
            m_asidePending = true;
            qCWarning(storeLog, "%s could not be read whole, and keeping a copy of it failed; it is left as it is",
                qUtf8Printable(QDir::toNativeSeparators(m_path)));
        } else {
            // The one trace of it in the log, beside what the user is told.
            qCWarning(storeLog, "%s could not be read whole; it was kept as %s",
                qUtf8Printable(QDir::toNativeSeparators(m_path)), qUtf8Printable(QDir::toNativeSeparators(m_aside)));
            damage.aside = m_aside;
            if (salvaged) {
                if (const std::optional<FileWriteError> error = writeFileAtomically(m_path, *salvaged))
                    notSaved = writeFailed(*error);
            } else {
                QFile::remove(m_path);
            }
        }
    }
    if (notSaved)
        m_watch->report(*notSaved);
    StoreEvent event;
    event.kind = StoreEvent::Kind::keptAside;
    event.path = m_path;
    event.aside = damage.aside;
    event.damagedRecords = damage.unknownLoss ? 0 : int(damage.dropped.size());
    event.keptRecords = kept;
    m_watch->report(event);
}

std::optional<StoreEvent> FileBoxStorage::writeFailed(const FileWriteError& error)
{
    m_failure = error;
    const StoreEvent event = StoreEvent::notSavedLogged(m_path, error);
    if (m_failing)
        return std::nullopt;
    m_failing = true;
    return event;
}

bool FileBoxStorage::write(const QByteArray& bytes, std::uint64_t generation)
{
    // Told once the lock is released: a listener may ask this store whether it is saved.
    std::optional<StoreEvent> told;
    bool written = false;
    {
        // Writes are serialised and a write never replaces a newer value, so the file always ends
        // with the latest value even when two updates race to the disk.
        std::lock_guard guard(m_writeLock);
        if (generation < m_written) {
            written = true;
            // A damaged file that could not be kept aside is not overwritten: it may be all there
            // is of what the user had.
        } else if (m_asidePending && !makeAsideCopy()) {
            told = writeFailed({ QStringLiteral("keep aside"), errno, m_path });
        } else if (const std::optional<FileWriteError> error = writeFileAtomically(m_path, bytes)) {
            told = writeFailed(*error);
        } else {
            written = true;
            m_written = generation;
            m_failure.reset();
            if (m_failing) {
                m_failing = false;
                told = StoreEvent();
                told->kind = StoreEvent::Kind::saved;
                told->path = m_path;
            }
        }
    }
    if (told)
        m_watch->report(*told);
    if (written)
        m_watch->saved(this);
    else
        m_watch->failed(this, m_saveAgain);
    return written;
}

void FileBoxStorage::forget()
{
    m_watch->forget(this);
}

std::uint64_t FileBoxStorage::written() const
{
    std::lock_guard guard(m_writeLock);
    return m_written;
}

std::optional<FileWriteError> FileBoxStorage::failure() const
{
    std::lock_guard guard(m_writeLock);
    return m_failure;
}

} // namespace corvane
