#pragma once

#include "Core/StoreReports.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace corvane {

// The user's one-off flags, test overrides and debug switches ("CV…" and "cv.…" keys), kept in
// one INI file under the configuration folder. Thread-safe; `changed` is emitted on the thread
// that made the change.
class Settings : public QObject {
    Q_OBJECT
public:
    explicit Settings(const QString& filePath, QObject* parent = nullptr);
    ~Settings() override;

    // The process-wide store: $XDG_CONFIG_HOME/Corvane/settings.ini unless `useSharedFile` named
    // another file first (tests do).
    static Settings& shared();
    static void useSharedFile(const QString& filePath);
    static QString defaultFilePath();

    QString filePath() const;
    // The file was damaged when it was opened: a copy of it was kept aside (see StoreEvent), and
    // the keys that could be read are the settings.
    const std::optional<StoreEvent>& damage() const { return m_damage; }

    bool contains(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    QVariant value(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Values given on the command line (the program's name first) as "-CVKey value" or
    // "-cv.key value" pairs, for this process only: they win over the file and are never written
    // to it. Anything else on the command line is left alone.
    void takeArguments(const QStringList& arguments);

Q_SIGNALS:
    void changed(const QString& key);

private:
    mutable std::mutex m_lock;
    std::unique_ptr<QSettings> m_settings;
    QHash<QString, QString> m_arguments;
    std::optional<StoreEvent> m_damage;
};

} // namespace corvane
