#pragma once

#include "Core/JSONCoding.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace corvane {

// The untyped half of FileBox: reading the file, moving an unreadable one aside, and writing
// whole files atomically in the order their values were made.
class FileBoxStorage {
public:
    explicit FileBoxStorage(QString path);

    const QString& path() const { return m_path; }
    // The file's bytes, or nullopt when it cannot be read.
    std::optional<QByteArray> read() const;
    // Called when the file's bytes did not decode: it is kept, renamed, at the next write.
    void markUnreadable() { m_unreadable = true; }
    // Writes `bytes` unless a newer generation already reached the disk. Never throws.
    void write(const QByteArray& bytes, std::uint64_t generation);

private:
    QString m_path;
    std::mutex m_writeLock;
    std::uint64_t m_written = 0;
    bool m_unreadable = false;
};

// One value kept in one JSON file: read once at creation, every read answered from memory, the
// whole file rewritten after each change. Never fails its callers: an unreadable file gives the
// default, a failed write leaves the value in memory.
template <class T> class FileBox {
public:
    FileBox(const QString& path, T defaultValue)
        : m_storage(path)
        , m_cached(std::move(defaultValue))
    {
        if (const auto bytes = m_storage.read()) {
            try {
                m_cached = decodeJson<T>(parseJsonBytes(*bytes));
            } catch (const Error&) {
                m_storage.markUnreadable();
            }
        }
    }

    FileBox(const FileBox&) = delete;
    FileBox& operator=(const FileBox&) = delete;

    const QString& path() const { return m_storage.path(); }

    T value() const
    {
        std::lock_guard guard(m_lock);
        return m_cached;
    }

    // `body` changes the value in place while the box's lock is held; it must not touch this
    // box again. The whole file is written afterwards, outside the lock.
    void update(const std::function<void(T&)>& body)
    {
        T copy;
        std::uint64_t generation;
        {
            std::lock_guard guard(m_lock);
            body(m_cached);
            copy = m_cached;
            generation = ++m_generation;
        }
        QByteArray bytes;
        try {
            bytes = encodeJsonBytes(copy);
        } catch (const Error&) {
            return;
        }
        m_storage.write(bytes, generation);
    }

private:
    FileBoxStorage m_storage;
    mutable std::mutex m_lock;
    T m_cached;
    std::uint64_t m_generation = 0;
};

} // namespace corvane
