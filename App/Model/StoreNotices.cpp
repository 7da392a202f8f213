#include "Model/StoreNotices.h"

#include "Model/ModelTexts.h"

#include <QDir>

namespace corvane {

namespace {

QString joined(const QStringList& names)
{
    if (names.size() <= 1)
        return names.value(0);
    return names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace

StoreNotices::StoreNotices(QString supportDir, QString settingsPath)
    : m_support(QDir::cleanPath(supportDir))
    , m_settings(QDir::cleanPath(settingsPath))
{
}

std::optional<QString> StoreNotices::name(const QString& path) const
{
    const QString clean = QDir::cleanPath(path);
    if (clean == m_settings)
        return ModelTexts::storeName(QStringLiteral("settings.ini"));
    if (!clean.startsWith(m_support + u'/'))
        return std::nullopt;
    return ModelTexts::storeName(clean.mid(m_support.size() + 1));
}

bool StoreNotices::take(const StoreEvent& event)
{
    const std::optional<QString> store = name(event.path);
    if (!store)
        return false;
    const std::optional<QString> before = text();
    switch (event.kind) {
    case StoreEvent::Kind::notSaved:
        if (!m_unsaved.contains(*store))
            m_unsaved.append(*store);
        if (!m_error || (event.error && event.error->diskFull()))
            m_error = event.error;
        break;
    case StoreEvent::Kind::saved:
        m_unsaved.removeAll(*store);
        if (m_unsaved.isEmpty())
            m_error.reset();
        break;
    case StoreEvent::Kind::keptAside:
        m_damaged.append(ModelTexts::keptAside(*store, QDir::toNativeSeparators(event.path),
            QDir::toNativeSeparators(event.aside), event.damagedRecords, event.keptRecords));
        break;
    }
    return text() != before;
}

void StoreNotices::capsHeldToday()
{
    m_damaged.append(ModelTexts::capsHeldToday());
}

void StoreNotices::addNote(const QString& note)
{
    if (!m_damaged.contains(note))
        m_damaged.append(note);
}

void StoreNotices::removeNote(const QString& note)
{
    m_damaged.removeAll(note);
}

std::optional<QString> StoreNotices::text() const
{
    QStringList parts;
    if (!m_unsaved.isEmpty()) {
        const bool full = m_error && m_error->diskFull();
        parts.append(ModelTexts::notSaved(joined(m_unsaved), full, m_error ? m_error->errorDescription() : QString()));
    }
    parts.append(m_damaged);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u' ');
}

void StoreNotices::dismiss()
{
    m_unsaved.clear();
    m_error.reset();
    m_damaged.clear();
}

} // namespace corvane
