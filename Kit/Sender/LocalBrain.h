#pragma once

#include "Browser/BrowserSession.h"
#include "Browser/ScrollingBrowserSession.h"
#include "Core/Sleeper.h"
#include "Sender/ClaudePost.h"
#include "Sender/SmallJPEG.h"
#include "Sender/VisionChat.h"

#include <QList>
#include <QString>
#include <optional>

namespace corvane {

// The backup brain: posts one approved reply by showing a small local vision model the page as a
// short numbered menu plus a small screenshot, one move at a time. The model never types: the
// exact reply is pasted by us, and we alone decide whether it went live.
namespace LocalBrain {

struct Move {
    QString action; // lower-cased
    std::optional<qint64> element;
    QString reason;
    bool operator==(const Move&) const = default;
};

struct Menu {
    QString list;
    QList<PageRef> refs; // menu number i is refs[i]
};

// Never throws; answers posted (without a comment link) or couldNot. The sleeper lets the page
// settle after each move.
QCoro::Task<ClaudePostResult> post(
    ClaudePost request, BrowserSession& browser, VisionChat& chat, int maxSteps, Sleeper& sleeper);

Menu menu(const PageSnapshot& snapshot, bool pasted);
std::optional<Move> parse(const QString& answer);
QString squash(const QString& text);

// The fixed instructions the model gets with every question.
extern const QString systemPrompt;

// Where the move log of a post goes: beside its proof.
QString movesLogPath(const QString& proofPath);

} // namespace LocalBrain

} // namespace corvane
