#include "Core/UnsavedStores.h"

namespace corvane {

UnsavedStores& UnsavedStores::shared()
{
    static UnsavedStores* stores = new UnsavedStores;
    return *stores;
}

void UnsavedStores::failed(const void* store, std::function<void()> save)
{
    std::lock_guard guard(m_lock);
    m_stores.insert(store, std::move(save));
}

void UnsavedStores::saved(const void* store)
{
    std::lock_guard guard(m_lock);
    m_stores.remove(store);
    // A write made while the others are being written is one of them.
    if (!m_saving && !m_stores.isEmpty())
        saveEach();
}

void UnsavedStores::forget(const void* store)
{
    std::lock_guard guard(m_lock);
    m_stores.remove(store);
}

bool UnsavedStores::saveAll()
{
    std::lock_guard guard(m_lock);
    if (!m_saving)
        saveEach();
    return m_stores.isEmpty();
}

void UnsavedStores::saveEach()
{
    // The lock stays held: a store cannot go away while its save runs. Every save reports back,
    // which takes its store out of the table or puts it back.
    m_saving = true;
    const QList<const void*> stores = m_stores.keys();
    for (const void* store : stores) {
        const auto entry = m_stores.constFind(store);
        if (entry == m_stores.cend())
            continue;
        const std::function<void()> save = *entry;
        save();
    }
    m_saving = false;
}

} // namespace corvane
