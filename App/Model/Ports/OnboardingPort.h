#pragma once

#include <QCoroTask>
#include <QUrl>

namespace corvane {

// The sign-in page of the web service in the user's browser, for the Google sign-in. The
// onboarding screens implement it; the model starts it and reads how it ended.
class WebAuthSession {
public:
    virtual ~WebAuthSession() = default;
    // Clears both flags and opens the page; false when no browser took it. The session is open
    // from the start, for a callback that comes while the opener still runs, and ends when nothing
    // took the page.
    virtual QCoro::Task<bool> start(QUrl url) = 0;
    // Whether a session is open.
    virtual bool isOpen() const = 0;
    // Closes an open session; closing it this way sets neither flag.
    virtual void cancel() = 0;
    // The user closed the page before it finished.
    virtual bool cancelledByUser() const = 0;
    // The page came back refusing the sign-in.
    virtual bool denied() const = 0;
};

// The setup video and its lessons, as the tutorial screens keep them. They implement it.
class TutorialPort {
public:
    virtual ~TutorialPort() = default;
    // Whether the setup video can be played (a HEAD request, 8 s at most, answered 200).
    virtual QCoro::Task<bool> isAvailable() = 0;
    virtual bool allDone() const = 0;
    virtual int doneCount() const = 0;
};

} // namespace corvane
