/*
 * Carries a posting run through one stored state: it is begun with its leads, each reply is noted
 * before it goes and moved to the done list when its attempt ends, and the state then returns to
 * idle. Every change goes through the box's update. On opening, a damaged file is salvaged part by
 * part and marked active, so that the next take hands it over as a cut-short run.
 */
#include "Sender/RunJournal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace corvane {

namespace {

// What can still be read of a damaged journal, each part on its own.
RunState readableParts(const QString& path, RunState state)
{
    QFile file(path);
    // When the file can't be opened or parsed, the state passed in comes back unchanged, and the
    // constructor still marks it active.
    if (!file.open(QIODevice::ReadOnly))
        return state;
    QJsonObject object;
    try {
        object = parseJsonBytes(file.readAll()).toObject();
    } catch (const Error&) {
        return state;
    }
    const auto strings = [&](QStringView key) {
        QList<QString> list;
        // Entries that aren't strings are dropped singly: ["a", 5, "b"] gives a and b.
        for (const QJsonValue& value : object.value(key).toArray())
            if (value.isString())
                list.append(value.toString());
        return list;
    };
    if (object.value(u"by").isString())
        state.by = object.value(u"by").toString();
    if (object.value(u"startedAt").isDouble())
        state.startedAt = dateFromReferenceSeconds(object.value(u"startedAt").toDouble());
    state.leadIDs = strings(u"leadIDs");
    state.done = strings(u"done");
    // The in-flight reply is kept whole or not at all, and a failure here leaves the parts read
    // above intact.
    try {
        if (object.contains(u"inFlight"))
            state.inFlight = RunState::InFlight::fromJson(object.value(u"inFlight"));
    } catch (const Error&) {
        state.inFlight.reset();
    }
    return state;
}

} // namespace

RunJournal::RunJournal(const QString& path, std::shared_ptr<StoreWatch> watch, std::shared_ptr<const Clock> clock)
    : m_clock(std::move(clock))
    , m_box(path, idle(), std::move(watch))
{
    const StoreDamage& damage = m_box.damage();
    if (!damage.found) {
        m_damagedCopy = m_box.value().damagedCopy;
        return;
    }
    // A run that may have been going is never taken for a clean end: recovery looks at it and
    // asks the user.
    RunState state = readableParts(damage.aside.isEmpty() ? path : damage.aside, idle());
    state.active = true;
    state.damagedCopy = damage.aside;
    // An empty path still sets the optional, so wasDamaged() holds even without a copy.
    m_damagedCopy = damage.aside;
    m_box.update([&](RunState& stored) { stored = state; });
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
        // Starting from idle drops the previous run's done list, in-flight reply and damage note.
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
        // The run loop reports a posted lead twice, once with its record and once after the post
        // returns.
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
