#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace corvane {

// Why a file could not be written: the step that failed and the system's error number.
struct FileWriteError {
    QString step; // "create", "write", "sync", "close", "rename"
    int error = 0; // errno
    QString path;

    // The disk (or the user's quota on it) has no room left.
    bool diskFull() const;
    QString errorDescription() const;
};

// Writes `bytes` as the whole content of `path`, or leaves `path` as it was. The bytes go to a
// new file in the same folder; every write is checked, the file is flushed to the disk and only
// then renamed over `path`, and the folder is synced so that the rename survives a power loss.
// A buffered write that "succeeds" on a full disk and an empty file that replaces a good one
// are what this is for. Creates the folder first. Never throws.
std::optional<FileWriteError> writeFileAtomically(const QString& path, const QByteArray& bytes);

// Removes the new files that writes of `path` left behind when their process died before the
// rename: files in the same folder named as `writeFileAtomically` names them. Only for a file that
// no other process may be writing now. A file that cannot be removed is left.
void removeLeftoverWrites(const QString& path);

// Tests make writes fail as a full disk does. The hook is asked once per write with the path;
// an error number other than 0 makes that write fail at its write step with it. Process-wide;
// pass nullptr to remove it.
void setFileWriteFault(std::function<int(const QString& path)> fault);

} // namespace corvane
