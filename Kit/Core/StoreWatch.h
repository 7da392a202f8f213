#pragma once

#include "Core/FileWrite.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

namespace corvane {

// Something the user must hear about one of the files the application keeps: a change that could
// not be saved (and, later, that it was saved after all), or a damaged file kept aside.
struct StoreEvent {
    enum class Kind {
        notSaved, // the file keeps its old content; `error` says why
        saved, // a file that could not be saved was saved again
        keptAside, // the file could not be read (whole or in part) and was kept as `aside`
    };
    Kind kind = Kind::notSaved;
    QString path;
    std::optional<FileWriteError> error;
    // Where a damaged file was kept; empty when keeping it failed and it was left in place.
    QString aside;
    // How many of the file's records could not be read; 0 when that is not known (the whole file
    // could not be read, or it was cut off).
    int damagedRecords = 0;
    // How many records were read and kept.
    int keptRecords = 0;

    // A file that keeps its old content because `error` stopped its save; the log hears of every
    // such failure, the user of the first of a run of them.
    static StoreEvent notSavedLogged(const QString& path, const FileWriteError& error);
};

// The watch the application keeps over the files its stores keep: what the user must hear of
// them, and which stores hold in memory what their file lacks. A write of such a store failed and
// none succeeded since; a write that succeeds shows that the disk takes writes again, so the
// others are written at once, and the application writes them all once more at quit: what memory
// kept is not left to wait for the next change of its own store.
//
// Made once by the application (and once per test) and handed to every store it makes; the stores
// live in the framework and know no window, so the application listens here and tells the user.
// Thread-safe: reports may come from any thread, and a listener connected with a context object
// hears them on that object's thread. A store's `save` is called on the thread whose write
// succeeded, and must report back here as any write of it does.
class StoreWatch : public QObject {
    Q_OBJECT
public:
    explicit StoreWatch(QObject* parent = nullptr);
    ~StoreWatch() override;

    void report(const StoreEvent& event) { Q_EMIT reported(event); }

    // A write of `store` failed; `save` writes its whole value again.
    void failed(const void* store, std::function<void()> save);
    // A write of `store` succeeded: the file holds its value now. The others are written again.
    void saved(const void* store);
    // The store is going away: nothing of it may be called any more.
    void forget(const void* store);
    // Writes every store that holds what its file lacks; true when none does any more.
    bool saveAll();

Q_SIGNALS:
    void reported(const corvane::StoreEvent& event);

private:
    // Called with the lock held.
    void saveEach();

    // Recursive: a store's save reports back on the same thread while its turn is under way.
    std::recursive_mutex m_lock;
    QHash<const void*, std::function<void()>> m_unsaved;
    bool m_saving = false;
};

} // namespace corvane
