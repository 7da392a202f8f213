#pragma once

#include "Core/FileWrite.h"
#include "Core/JSONCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace corvane {

struct StoreEvent;
class StoreWatch;

// What a box found wrong with its file when it opened it.
struct StoreDamage {
    // The file was there but could not be read whole.
    bool found = false;
    // Records that could not be read, as far as they could be parsed at all (an undefined value
    // for one that was not even JSON); the records that could be read are in the box's value.
    QList<QJsonValue> dropped;
    // Part of the file was not even JSON, or the file ends part way through, so how many records
    // it held is not known.
    bool unknownLoss = false;
    // When the file was last written: no record in it is from later.
    QDateTime fileTime;
    // Where the damaged file was kept; empty when it could not be kept and is left in place.
    QString aside;
};

namespace filebox_detail {
// The elements of a JSON array that are themselves whole JSON, from text that may be cut off or
// spoiled part way; an element that does not parse is an undefined value. Nullopt when the text
// is not an array at all. `cut` says the array never closed.
std::optional<QList<QJsonValue>> salvageArrayElements(const QByteArray& bytes, bool& cut);

// What can be kept of a file whose value did not decode whole. Only lists and maps of records
// have parts worth keeping; for anything else nothing is salvaged.
template <class T> struct Salvage {
    static std::optional<T> from(const QByteArray&, StoreDamage& damage)
    {
        damage.unknownLoss = true;
        return std::nullopt;
    }
};

template <class U> struct Salvage<QList<U>> {
    static std::optional<QList<U>> from(const QByteArray& bytes, StoreDamage& damage)
    {
        bool cut = false;
        const std::optional<QList<QJsonValue>> elements = salvageArrayElements(bytes, cut);
        if (!elements) {
            damage.unknownLoss = true;
            return std::nullopt;
        }
        // Whatever came after the cut is gone without a trace, however whole the rest reads.
        if (cut)
            damage.unknownLoss = true;
        QList<U> kept;
        for (const QJsonValue& element : *elements) {
            if (element.isUndefined()) {
                damage.dropped.append(element);
                continue;
            }
            try {
                kept.append(decodeJson<U>(element));
            } catch (const Error&) {
                damage.dropped.append(element);
            }
        }
        return kept;
    }
};

template <class U> struct Salvage<QMap<QString, U>> {
    static std::optional<QMap<QString, U>> from(const QByteArray& bytes, StoreDamage& damage)
    {
        QJsonValue json;
        try {
            json = parseJsonBytes(bytes);
        } catch (const Error&) {
        }
        if (!json.isObject()) {
            damage.unknownLoss = true;
            return std::nullopt;
        }
        const QJsonObject object = json.toObject();
        QMap<QString, U> kept;
        for (auto it = object.begin(); it != object.end(); ++it) {
            try {
                kept.insert(it.key(), decodeJson<U>(it.value()));
            } catch (const Error&) {
                damage.dropped.append(it.value());
            }
        }
        return kept;
    }
};
} // namespace filebox_detail

// The untyped half of FileBox: reading the file, keeping a damaged one aside, and writing whole
// files atomically in the order their values were made. Failures and damage are reported to the
// store watch, once each: a store that keeps failing to save is reported again only after it was
// saved in between. While a write failed and none succeeded since, the watch holds the box as one
// to write again with `saveAgain`.
class FileBoxStorage {
public:
    FileBoxStorage(QString path, std::shared_ptr<StoreWatch> watch, std::function<void()> saveAgain);

    const QString& path() const { return m_path; }
    // The file's bytes, or nullopt when it cannot be read; `modified` is when it was last written.
    std::optional<QByteArray> read(QDateTime& modified) const;
    // The file could not be read whole: a copy of it is kept beside it now, and `salvaged` (the
    // encoding of what could be read) takes its place; with nothing salvaged the file goes.
    // Where the copy could not be made the file is left as it is and is not overwritten later.
    void keepAside(const std::optional<QByteArray>& salvaged, StoreDamage& damage, int kept);
    // Writes `bytes` unless a newer generation already reached the disk. Never throws; on a
    // failure the file keeps its old content and false is returned.
    bool write(const QByteArray& bytes, std::uint64_t generation);
    // The box is going away: the watch must not write it again.
    void forget();
    // The newest generation that reached the disk.
    std::uint64_t written() const;
    // Why the latest write failed, while no write succeeded since.
    std::optional<FileWriteError> failure() const;

private:
    bool makeAsideCopy();
    // Notes the failure; the event to tell when it is the first of a run of them.
    std::optional<StoreEvent> writeFailed(const FileWriteError& error);

    QString m_path;
    std::shared_ptr<StoreWatch> m_watch;
    std::function<void()> m_saveAgain;
    mutable std::mutex m_writeLock;
    std::uint64_t m_written = 0;
    // A damaged file is still in place and no copy of it was made yet.
    bool m_asidePending = false;
    QString m_aside;
    bool m_failing = false;
    std::optional<FileWriteError> m_failure;
};

// One value kept in one JSON file: read once at creation, every read answered from memory, the
// whole file rewritten after each change. Never fails its callers: a file that cannot be read
// whole gives what could be read of it (or the default) and is kept aside; a failed write leaves
// the file as it was and the value in memory, the user hears of it, and the value is written as
// soon as another write of a store under the same watch succeeds (StoreWatch). `saved()` tells
// whether the file holds what memory does.
template <class T> class FileBox {
public:
    FileBox(const QString& path, T defaultValue, std::shared_ptr<StoreWatch> watch)
        : m_storage(path, std::move(watch), [this] { save(); })
        , m_cached(std::move(defaultValue))
    {
        QDateTime modified;
        const std::optional<QByteArray> bytes = m_storage.read(modified);
        if (!bytes)
            return;
        try {
            m_cached = decodeJson<T>(parseJsonBytes(*bytes));
            return;
        } catch (const Error&) {
        }
        m_damage.found = true;
        m_damage.fileTime = modified;
        std::optional<QByteArray> salvagedBytes;
        int kept = 0;
        if (std::optional<T> salvaged = filebox_detail::Salvage<T>::from(*bytes, m_damage)) {
            try {
                salvagedBytes = encodeJsonBytes(*salvaged);
                m_cached = std::move(*salvaged);
                if constexpr (requires { m_cached.size(); })
                    kept = int(m_cached.size());
            } catch (const Error&) {
                salvagedBytes.reset();
            }
        }
        m_storage.keepAside(salvagedBytes, m_damage, kept);
    }

    // Before any member goes: the watch may be writing this box again on another thread.
    ~FileBox() { m_storage.forget(); }

    FileBox(const FileBox&) = delete;
    FileBox& operator=(const FileBox&) = delete;

    const QString& path() const { return m_storage.path(); }
    // What was wrong with the file when the box opened it.
    const StoreDamage& damage() const { return m_damage; }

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

    // Writes the whole value again; true when the file holds it now. A store that must know the
    // disk takes its writes asks this rather than trusting an earlier write.
    bool save()
    {
        update([](T&) {});
        return saved();
    }

    // The file holds the value that memory holds: every change reached the disk.
    bool saved() const
    {
        std::uint64_t generation;
        {
            std::lock_guard guard(m_lock);
            generation = m_generation;
        }
        return m_storage.written() >= generation;
    }

    // Why the value could not be written, while it is not saved.
    std::optional<FileWriteError> failure() const { return m_storage.failure(); }

private:
    FileBoxStorage m_storage;
    StoreDamage m_damage;
    mutable std::mutex m_lock;
    T m_cached;
    std::uint64_t m_generation = 0;
};

} // namespace corvane
