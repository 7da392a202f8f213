#include "Core/FileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace corvane {

namespace {

std::mutex writeFaultLock;
std::function<int(const QString&)> writeFault;

int injectedWriteFault(const QString& path)
{
    std::lock_guard guard(writeFaultLock);
    return writeFault ? writeFault(path) : 0;
}

// Syncs the folder so that a rename in it is on the disk, not only in the page cache.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A new file is named after the file it replaces: a dot, the name, a dot, then the letters and
// digits that mkostemp puts in place of these X's.
const QByteArray temporaryLetters = "XXXXXX";

QString temporaryStem(const QFileInfo& info)
{
    return QStringLiteral(".") + info.fileName() + u'.';
}

} // namespace

bool FileWriteError::diskFull() const
{
    return error == ENOSPC || error == EDQUOT;
}

QString FileWriteError::errorDescription() const
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void setFileWriteFault(std::function<int(const QString& path)> fault)
{
    std::lock_guard guard(writeFaultLock);
    writeFault = std::move(fault);
}

std::optional<FileWriteError> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    QDir().mkpath(folder);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray temporary = QFile::encodeName(QDir(folder).filePath(temporaryStem(info))) + temporaryLetters;
    const auto failed = [&](const char* step, int error) {
        return FileWriteError{ QString::fromLatin1(step), error, path };
    };

    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failed("create", errno);
    // From here on a failure removes the new file; `path` is not touched until the rename.
    const auto abandon = [&](const char* step, int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return failed(step, error);
    };
    if (const int fault = injectedWriteFault(path))
        return abandon("write", fault);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon("write", errno);
        }
        data += n;
        left -= n;
    }
    // A write into the page cache succeeds on a full disk with delayed allocation; the sync is
    // where the disk says no.
    if (::fsync(fd) != 0)
        return abandon("sync", errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failed("close", error);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failed("rename", error);
    }
    syncFolder(QFile::encodeName(folder));
    return std::nullopt;
}

void removeLeftoverWrites(const QString& path)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    const QString stem = temporaryStem(info);
    const auto isLetterOrDigit
        = [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.size() != stem.size() + temporaryLetters.size() || !name.startsWith(stem))
            continue;
        const QStringView letters = QStringView(name).mid(stem.size());
        if (std::all_of(letters.begin(), letters.end(), isLetterOrDigit))
            QFile::remove(folder.filePath(name));
    }
}

} // namespace corvane
