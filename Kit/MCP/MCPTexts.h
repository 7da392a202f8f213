#pragma once

#include <QString>

namespace corvane::MCPTexts {

// The texts Claude reads that speak of the desktop this runs on, worded for it and kept together;
// every other text of the server and its catalogue stands where it is used.

// The server's instructions, sent with its answer to initialize.
inline QString instructions()
{
    return QStringLiteral(
        "The Corvane desktop app posts the user's approved replies from their own browser. Only the user approves "
        "(approve opens a dialog they click). Nothing unapproved is ever sent.");
}

// The tools' descriptions.
inline QString status()
{
    return QStringLiteral(
        "The Corvane desktop app: whether sending is paused, how many replies are ready for review, how many are "
        "approved but not yet sent (approved_not_sent, counting those that wait for tomorrow's limits or a "
        "community's turn), how many of them Send would post if started now (would_post_now; 0 while every one "
        "waits), today's per-site limits, the browser in use, credits, the current run and anything that needs the "
        "user.");
}

inline QString listApproved()
{
    return QStringLiteral("Replies the user approved (on this computer, the web or a phone) that haven't been "
                          "posted yet. Read-only.");
}

inline QString approve()
{
    return QStringLiteral("Ask the user to approve one reply. This opens a native dialog on this computer showing "
                          "the exact text; only the user's click approves it. You cannot approve on their behalf.");
}

inline QString startSignIn()
{
    return QStringLiteral(
        R"(Open sign-in in the app. method "google" opens Google sign-in in the user's default browser; "email" brings the app's email form forward for the user to type in. You never handle passwords.)");
}

} // namespace corvane::MCPTexts
