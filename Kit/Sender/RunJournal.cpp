#include "Sender/RunJournal.h"

namespace corvane {

RunJournal::RunJournal(const QString& path, std::shared_ptr<const Clock> clock)
    : m_clock(std::move(clock))
    , m_box(path, idle())
{
}

RunState RunJournal::idle() const
{
    RunState state;
    state.startedAt = m_clock->now();
    return state;
}

void RunJournal::begin(const QStringList& leadIDs, const QString& by)
{
    m_box.update([&](RunState& state) {
        state = idle();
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
    m_box.update([this](RunState& state) { state = idle(); });
}

std::optional<RunState> RunJournal::takeInterrupted()
{
    const RunState taken = m_box.value();
    if (!taken.active)
        return std::nullopt;
    m_box.update([this](RunState& state) { state = idle(); });
    return taken;
}

} // namespace corvane
