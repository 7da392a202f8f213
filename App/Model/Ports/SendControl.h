#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace corvane {

// The send as the screens and Claude's tools start and steer it: the send itself, its pause and
// stop, and the answers to the posting terms and the browser question that hold a send.
class SendControl {
public:
    virtual ~SendControl() = default;

    // Starts posting the approved replies (of one product, or all for none) when every check
    // passes, started by `by` ("you", "claude", "auto", "resume", "qa"); the one-line outcome, at
    // once (the run goes on by itself). A check that holds the send shows its own sheet, item or
    // toast.
    virtual QString sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product) = 0;
    // Asks a running posting run to stop; nothing when none runs.
    virtual void stopSending() = 0;
    // Pauses (true) or resumes (false) all posting, with its toast.
    virtual void setPaused(bool paused) = 0;
    // The answers that let the send held for the posting terms or the browser question go ahead,
    // or drop it.
    virtual void agreePostingTerms() = 0;
    virtual void declinePostingTerms() = 0;
    virtual void browserChosenThenSend() = 0;
    virtual void cancelBrowserQuestion() = 0;
};

} // namespace corvane
