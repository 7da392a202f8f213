#pragma once

#include "Sender/RunEnd.h"

#include <QObject>
#include <QString>

namespace corvane {

// What posting orchestration reports of a send and a run, for the model to turn into navigation
// and toasts: posting never steers the screens itself. The model owns the object and connects to
// it; posting emits. Direct connections on the main thread: each event is handled before the
// emitting step goes on, in the order emitted.
class PostingEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // A send waits for the user's answer to the posting terms; the question is about to show.
    void heldForTerms();
    // A send waits for the user's choice of posting browser; the question is about to show.
    void needsBrowserChoice();
    // A send the user started waits for Claude or the computer's access to be set up: its item is
    // in the "needs you" list.
    void heldForSetup();
    // A run has started.
    void runStarted();
    // A run has ended; `summary` is the line that says how it went, empty when there is nothing
    // to say (a step after it speaks for itself).
    void runEnded(const corvane::RunEnd& end, const QString& summary);
    // A message for the user.
    void toast(const QString& text, bool error, bool undo);
    // A command for the user to run in a terminal of their own, because none could be opened for
    // it, with what it is for (`text`).
    void runByHand(const QString& text, const QString& command);
};

} // namespace corvane
