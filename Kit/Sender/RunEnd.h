#pragma once

#include <QString>

namespace corvane {

// How a run ended: the queue ran empty, or it stopped early for the reason given.
struct RunEnd {
    enum class Kind { finished, stopped };
    Kind kind = Kind::finished;
    int posted = 0; // finished
    int total = 0; // finished: the run's items less those held for their community
    QString reason; // stopped

    static RunEnd finished(int posted, int total) { return { Kind::finished, posted, total, {} }; }
    static RunEnd stopped(QString reason) { return { Kind::stopped, 0, 0, std::move(reason) }; }
    bool operator==(const RunEnd&) const = default;
};

} // namespace corvane
