#pragma once

#include "Core/Clock.h"
#include "Core/FileBox.h"
#include "Sender/RunState.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace corvane {

// Keeps the posting run in progress in "run-journal.json", so that a run cut short by a quit, a
// crash or a power loss can be picked up once at the next launch. Shared between the app and the
// posting engine; the file store's lock guards it. No operation reports an error.
class RunJournal {
public:
    // The clock stamps when each run, or each idle spell, began.
    RunJournal(const QString& path, std::shared_ptr<StoreWatch> watch,
        std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>());

    RunState state() const { return m_box.value(); }

    void begin(const QStringList& leadIDs, const QString& by);
    void posting(const RunState::InFlight& item);
    void finished(const QString& leadID);
    void end();
    // The state of a run that never ended, handed over once: the journal is idle afterwards.
    std::optional<RunState> takeInterrupted();
    // The file could not be read when the journal was opened, now or at a launch that ended
    // before the run was taken. Nothing says the last run ended, so it counts as cut short, with
    // what could be read of it; `damagedCopy()` is where the file was kept.
    bool wasDamaged() const { return m_damagedCopy.has_value(); }
    QString damagedCopy() const { return m_damagedCopy.value_or(QString()); }
    // What the store found when it read the file this time.
    const StoreDamage& damage() const { return m_box.damage(); }
    // The file holds the state that memory does.
    bool saved() const { return m_box.saved(); }
    // Writes the state again; true when the file holds it now.
    bool save() { return m_box.save(); }
    // Why the journal could not be written, while it is not saved.
    std::optional<FileWriteError> failure() const { return m_box.failure(); }

private:
    RunState idle() const;

    std::shared_ptr<const Clock> m_clock;
    FileBox<RunState> m_box;
    std::optional<QString> m_damagedCopy;
};

} // namespace corvane
