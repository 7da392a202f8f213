#pragma once

#include "Core/NeedsYou.h"
#include "Core/SendRecord.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace corvane {

// Where one lead stands. `posted`, `needsYou` and `skipped` end an item, except a `retry` skip;
// `waiting` and `step` do not. Step 0 is the run loop's own notice, 1-5 the browser steps, 2-3 the
// brain steps.
struct SendPhase {
    enum class Kind { waiting, step, posted, needsYou, skipped };
    // What a skip means. `held`: a reply went to the lead's community lately, so it waits its turn
    // for a later run. `retry`: a poster asks the run loop to try it again later in this run (the
    // internet or the browser went away, or the site asked to wait); the run loop never passes it on.
    enum class Skip { plain, held, retry };

    Kind kind = Kind::step;
    QDateTime until; // waiting
    int number = 0; // step
    QString text; // step, skipped: the user-facing words
    Skip skip = Skip::plain; // skipped
    std::optional<SendRecord> record; // posted
    std::optional<NeedsYou> item; // needsYou

    static SendPhase waiting(QDateTime until) { return { Kind::waiting, std::move(until), 0, {}, {}, {}, {} }; }
    static SendPhase step(int number, QString text) { return { Kind::step, {}, number, std::move(text), {}, {}, {} }; }
    static SendPhase posted(SendRecord record) { return { Kind::posted, {}, 0, {}, {}, std::move(record), {} }; }
    static SendPhase needsYou(NeedsYou item) { return { Kind::needsYou, {}, 0, {}, {}, {}, std::move(item) }; }
    static SendPhase skipped(QString text, Skip skip = Skip::plain)
    {
        return { Kind::skipped, {}, 0, std::move(text), skip, {}, {} };
    }

    bool operator==(const SendPhase&) const = default;
};

// One report to the application.
struct SendEvent {
    QString leadID;
    SendPhase phase;
};

} // namespace corvane
