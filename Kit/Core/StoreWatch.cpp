#include "Core/StoreWatch.h"

#include <QDir>
#include <QLoggingCategory>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(reportsLog, "corvane.store")

} // namespace

StoreEvent StoreEvent::notSavedLogged(const QString& path, const FileWriteError& error)
{
    qCWarning(reportsLog, "%s was not saved (%s at %s); it keeps its old content",
        qUtf8Printable(QDir::toNativeSeparators(path)), qUtf8Printable(error.errorDescription()),
        qUtf8Printable(error.step));
    StoreEvent event;
    event.kind = Kind::notSaved;
    event.path = path;
    event.error = error;
    return event;
}

StoreWatch::StoreWatch(QObject* parent)
    : QObject(parent)
{
}

StoreWatch::~StoreWatch() = default;

void StoreWatch::failed(const void* store, std::function<void()> save)
{
    std::lock_guard guard(m_lock);
    m_unsaved.insert(store, std::move(save));
}

void StoreWatch::saved(const void* store)
{
    std::lock_guard guard(m_lock);
    m_unsaved.remove(store);
    // A write made while the others are being written is one of them.
    if (!m_saving && !m_unsaved.isEmpty())
        saveEach();
}

void StoreWatch::forget(const void* store)
{
    std::lock_guard guard(m_lock);
    m_unsaved.remove(store);
}

bool StoreWatch::saveAll()
{
    std::lock_guard guard(m_lock);
    if (!m_saving)
        saveEach();
    return m_unsaved.isEmpty();
}

void StoreWatch::saveEach()
{
    // The lock stays held: a store cannot go away while its save runs. Every save reports back,
    // which takes its store out of the table or puts it back.
    m_saving = true;
    const QList<const void*> stores = m_unsaved.keys();
    for (const void* store : stores) {
        const auto entry = m_unsaved.constFind(store);
        if (entry == m_unsaved.cend())
            continue;
        const std::function<void()> save = *entry;
        save();
    }
    m_saving = false;
}

} // namespace corvane
