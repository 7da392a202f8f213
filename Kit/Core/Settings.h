#pragma once

#include "Core/StoreWatch.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>

namespace corvane {

// The user's one-off flags, test overrides and debug switches ("CV…" and "cv.…" keys), kept in
// one INI file under the configuration folder that other copies of the application read and
// write too. Every change is saved at once, as the other stores save theirs: the whole file is
// written anew and checked, an old file is only ever replaced whole, and a save that fails keeps
// the change in memory, is reported to the store watch and is made again when the watch says so.
// Without a watch a failed save is only logged, and made again with the next change.
// Thread-safe; `changed` is emitted on the thread that made the change.
class Settings : public QObject {
    Q_OBJECT
public:
    Settings(const QString& filePath, std::shared_ptr<StoreWatch> watch, QObject* parent = nullptr);
    ~Settings() override;

    // The process-wide store: $XDG_CONFIG_HOME/Corvane/settings.ini unless `useSharedFile` named
    // another file first (tests do). It is made with no watch: the application hands it its own.
    static Settings& shared();
    static void useSharedFile(const QString& filePath);
    static QString defaultFilePath();

    QString filePath() const;
    // From now on failed saves are reported to `watch`, and made again when it says so. What the
    // file was found to be when it was opened stays in `damage()`.
    void setWatch(std::shared_ptr<StoreWatch> watch);
    // The file was damaged when it was opened: a copy of it was kept aside (see StoreEvent), and
    // the keys that could be read are the settings.
    const std::optional<StoreEvent>& damage() const { return m_damage; }
    // The file was damaged where this key's line was, or may have been: the key may have held a
    // value that could not be read.
    bool mayHaveLost(const QString& key) const;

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
    // Writes the file with the changes not yet saved; called with the lock held. What the user
    // must hear of is returned, to be told once the lock is released.
    QList<StoreEvent> save();
    // Saves, tells what must be told, and notes whether memory still holds what the file lacks.
    void saveUnsaved();
    // What the INI reader could not read right: how many lines, the keys of those whose key can
    // still be read, and whether some line's key cannot.
    struct IniDamage {
        int lines = 0;
        QStringList keys;
        bool unnamed = false;
    };
    static IniDamage iniDamage(const QByteArray& bytes);
    // Keeps a copy of a damaged file beside it and drops the values read garbled from it;
    // nullopt when the file is not damaged. `readWhole`: the INI reader found nothing wrong.
    std::optional<StoreEvent> keepAsideIfDamaged(const QByteArray& bytes, bool readWhole);
    // The copy's path, or empty when none could be made.
    QString keepAside(const QByteArray& bytes) const;

    const QString m_path;
    mutable std::mutex m_lock;
    std::shared_ptr<StoreWatch> m_watch;
    QMap<QString, QVariant> m_values;
    // Changes this copy made that are not yet in the file; they stay over whatever another copy
    // writes in between, until a save takes them.
    QMap<QString, std::optional<QVariant>> m_unsaved;
    // The file as this copy last read or wrote it: anything else there is another copy's work.
    std::optional<QByteArray> m_known;
    // A save failed and no save succeeded since: told once.
    bool m_failing = false;
    // The file is damaged and no copy of it could be kept yet: it is not written over.
    bool m_asidePending = false;
    QHash<QString, QString> m_arguments;
    std::optional<StoreEvent> m_damage;
    // What the damage may have taken, as this copy last found the file.
    IniDamage m_lost;
};

} // namespace corvane
