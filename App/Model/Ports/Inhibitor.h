#pragma once

#include <QString>

namespace corvane {

// Keeps the computer from going to sleep while a posting run is under way (a logind idle-sleep
// inhibitor). Posting orchestration holds it; it provides the implementation as well.
class Inhibitor {
public:
    virtual ~Inhibitor() = default;
    // Takes the inhibitor with this reason; nothing when it is already held.
    virtual void hold(const QString& reason) = 0;
    // Lets it go; nothing when it is not held.
    virtual void release() = 0;
    virtual bool isHeld() const = 0;
};

} // namespace corvane
