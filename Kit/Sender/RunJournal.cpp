#include "Sender/RunJournal.h"

namespace corvane {

RunJournal::RunJournal(const QString& path)
    : m_box(path, RunState())
{
}

void RunJournal::begin(const QStringList& leadIDs, const QString& by)
{
    m_box.update([&](RunState& state) {
        state = RunState();
        state.active = true;
        state.by = by;
        state.leadIDs = leadIDs;
    });
}

void RunJournal::posting(const RunState::InFlight& item)
{
    m_box.update([&](RunState& state) { state.inFlight = item; });
}

void RunJournal::finished(const QString& leadID)
{
    m_box.update([&](RunState& state) {
        state.inFlight.reset();
        if (!state.done.contains(leadID))
            state.done.append(leadID);
    });
}

void RunJournal::end()
{
    m_box.update([](RunState& state) { state = RunState(); });
}

std::optional<RunState> RunJournal::takeInterrupted()
{
    const RunState taken = m_box.value();
    if (!taken.active)
        return std::nullopt;
    m_box.update([](RunState& state) { state = RunState(); });
    return taken;
}

} // namespace corvane
