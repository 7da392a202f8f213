#pragma once

namespace corvane {

// Automatic posting: the one timer that starts a run by itself when fresh replies may go, and the
// user's switch for it.
class AutoPosting {
public:
    virtual ~AutoPosting() = default;

    // Arms the one auto-post timer to check in `seconds`, replacing an armed one; nothing while
    // automatic posting is off.
    virtual void scheduleAutoPost(double seconds) = 0;
    // Turns automatic posting on or off as the user's explicit choice.
    virtual void setAutoPost(bool on) = 0;
};

} // namespace corvane
