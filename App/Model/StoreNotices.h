#pragma once

#include "Core/StoreWatch.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace corvane {

// Turns the stores' reports into the one notice that tells the user what was not saved and
// which damaged files were kept where. Each problem is told once: a store that keeps failing
// adds nothing new, and one that is saved again leaves the notice.
class StoreNotices {
public:
    // Reports about files outside these places belong to another model.
    StoreNotices(QString supportDir, QString settingsPath);

    // True when the notice's text changed.
    bool take(const StoreEvent& event);
    // Posts of today may be missing from the send log, so the daily caps hold every site.
    void capsHeldToday();
    // A sentence on what a damaged file means for the user, after what was found; shown until
    // dismissed or taken back.
    void addNote(const QString& note);
    void removeNote(const QString& note);
    std::optional<QString> text() const;
    void dismiss();

private:
    std::optional<QString> name(const QString& path) const;

    QString m_support;
    QString m_settings;
    QStringList m_unsaved;
    std::optional<FileWriteError> m_error;
    QStringList m_damaged;
};

} // namespace corvane
