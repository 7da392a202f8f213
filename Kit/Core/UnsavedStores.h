#pragma once

#include <QHash>
#include <functional>
#include <mutex>

namespace corvane {

// The stores whose value in memory is not all in their file: a write of theirs failed and none
// succeeded since. A write that succeeds shows that the disk takes writes again, so the others are
// written at once, and the application writes them all once more at quit: what memory kept is
// not left to wait for the next change of its own store. Thread-safe; a store's `save` is called
// on the thread whose write succeeded, and must report back here as any write of it does.
class UnsavedStores {
public:
    static UnsavedStores& shared();

    // A write of `store` failed; `save` writes its whole value again.
    void failed(const void* store, std::function<void()> save);
    // A write of `store` succeeded: the file holds its value now. The others are written again.
    void saved(const void* store);
    // The store is going away: nothing of it may be called any more.
    void forget(const void* store);
    // Writes every store that holds what its file lacks; true when none does any more.
    bool saveAll();

private:
    UnsavedStores() = default;
    // Called with the lock held.
    void saveEach();

    // Recursive: a store's save reports back on the same thread while its turn is under way.
    std::recursive_mutex m_lock;
    QHash<const void*, std::function<void()>> m_stores;
    bool m_saving = false;
};

} // namespace corvane
