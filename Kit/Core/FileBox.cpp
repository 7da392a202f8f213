#include "Core/FileBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

namespace corvane {

namespace {

// The application's log, which it shows and keeps for support.
Q_LOGGING_CATEGORY(storeLog, "corvane.store")

} // namespace

FileBoxStorage::FileBoxStorage(QString path)
    : m_path(std::move(path))
{
}

std::optional<QByteArray> FileBoxStorage::read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void FileBoxStorage::write(const QByteArray& bytes, std::uint64_t generation)
{
    // Writes are serialised and a write never replaces a newer value, so the file always ends
    // with the latest value even when two updates race to the disk.
    std::lock_guard guard(m_writeLock);
    if (generation < m_written)
        return;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_unreadable) {
        // Keep what could not be read beside the store instead of overwriting it.
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = m_path + QStringLiteral(".unreadable-") + stamp;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = m_path + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
        // The one trace of it a user or support can find: a store that starts empty looks like
        // lost data otherwise.
        if (QFile::rename(m_path, aside))
            qCWarning(storeLog, "%s could not be read; it was moved aside to %s and a new one started",
                qUtf8Printable(QDir::toNativeSeparators(m_path)), qUtf8Printable(QDir::toNativeSeparators(aside)));
        else
            qCWarning(storeLog, "%s could not be read, and moving it aside to %s failed; it is replaced",
                qUtf8Printable(QDir::toNativeSeparators(m_path)), qUtf8Printable(QDir::toNativeSeparators(aside)));
        m_unreadable = false;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    if (file.commit())
        m_written = generation;
}

} // namespace corvane
