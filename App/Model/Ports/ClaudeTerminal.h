#pragma once

#include <QString>
#include <optional>

namespace corvane {

// Where Claude Code is on this computer, and a terminal to start it in: what the assistant
// connection needs to open Claude Code for the user. Posting's Claude driver, which finds and
// starts the same program for its own runs, provides it.
class ClaudeTerminal {
public:
    virtual ~ClaudeTerminal() = default;
    // The claude program, looked up afresh at every call; none when it is missing.
    virtual std::optional<QString> program() const = 0;
    // Runs the script in the first terminal program found; false when none is found or it could
    // not be started.
    virtual bool open(const QString& script) const = 0;
};

} // namespace corvane
