#pragma once

#include "Core/NeedsYou.h"
#include "Core/Site.h"

#include <QString>
#include <functional>
#include <optional>

namespace corvane {

// One request to a brain to post (or only to check) one reply.
struct ClaudePost {
    Site site = Site::reddit;
    QString threadURL; // absolute
    QString text; // the exact reply
    QString browser; // label of the browser to post from
    QString proofPath; // where the brain saves its proof screenshot (PNG)
    bool checkOnly = false;
    std::optional<qint64> windowPid;
    std::optional<qint64> windowID;
    // Receives the brain's progress texts; callable from any thread.
    std::function<void(const QString&)> onProgress;

    ClaudePost(Site site, QString threadURL, QString text, QString browser, QString proofPath);
};

// A brain's answer.
struct ClaudePostResult {
    enum class Kind { posted, couldNot, unavailable };
    Kind kind = Kind::unavailable;
    std::optional<QString> commentURL; // posted
    QString text; // couldNot, unavailable: why, in words the engine searches
    // unavailable because Claude itself cannot run; `text` is then the detail shown to the user
    std::optional<NeedsYou::ClaudeTrouble> claudeTrouble;
    // couldNot after the brain worked the page without saying how it ended: the post button may
    // have been pressed, so the reply may be live
    bool mayBeLive = false;
    // with mayBeLive: what the page showed after the press, when the brain read it (a captcha, a
    // sign-in page, a warning)
    std::optional<NeedsYou::Kind> seen;

    static ClaudePostResult posted(std::optional<QString> commentURL = std::nullopt)
    {
        return { Kind::posted, std::move(commentURL), {}, {}, false, {} };
    }
    static ClaudePostResult couldNot(QString why)
    {
        return { Kind::couldNot, std::nullopt, std::move(why), {}, false, {} };
    }
    static ClaudePostResult mayHavePosted(QString why, std::optional<NeedsYou::Kind> seen = std::nullopt)
    {
        return { Kind::couldNot, std::nullopt, std::move(why), {}, true, seen };
    }
    static ClaudePostResult unavailable(QString why)
    {
        return { Kind::unavailable, std::nullopt, std::move(why), {}, false, {} };
    }
    static ClaudePostResult claudeMissing()
    {
        return { Kind::unavailable, std::nullopt, NeedsYou::claudeMissingDetail, NeedsYou::ClaudeTrouble::missing,
            false, {} };
    }
    static ClaudePostResult claudeSignIn(QString detail = NeedsYou::claudeSignInDetail)
    {
        return { Kind::unavailable, std::nullopt, std::move(detail), NeedsYou::ClaudeTrouble::signIn, false, {} };
    }

    bool operator==(const ClaudePostResult&) const = default;
};

} // namespace corvane
