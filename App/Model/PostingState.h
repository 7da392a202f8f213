#pragma once

#include "API/Lead.h"
#include "Core/SiteNotice.h"
#include "Model/ModelTypes.h"
#include "Model/StateField.h"
#include "Sender/RunEnd.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <optional>

namespace corvane {

// A command the user is asked to run in a terminal of their own, because no terminal program
// could be opened for it, and what it is for.
struct HandCommand {
    QString text;
    QString command;
    bool operator==(const HandCommand&) const = default;
};

using RunStates = QMap<QString, LeadRunState>;
using SkipReasons = QMap<QString, QString>;

// The posting run as the screens see it. Posting orchestration writes these; the model core
// reads them.
class PostingState : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    CORVANE_STATE(RunStates, runStates, setRunStates, {})
    CORVANE_STATE(QList<Lead>, runQueue, setRunQueue, {})
    CORVANE_STATE(bool, isSending, setIsSending, false)
    CORVANE_STATE(std::optional<RunEnd>, lastRunEnd, setLastRunEnd, std::nullopt)
    CORVANE_STATE(bool, paused, setPaused, false)
    CORVANE_STATE(std::optional<HeldSend>, pendingClaudeSend, setPendingClaudeSend, std::nullopt)
    CORVANE_STATE(SkipReasons, lastRunSkips, setLastRunSkips, {})
    CORVANE_STATE(QList<SiteNotice>, siteNotices, setSiteNotices, {})
    CORVANE_STATE(QSet<QString>, autoTried, setAutoTried, {})
    CORVANE_STATE(std::optional<QString>, interruptedNote, setInterruptedNote, std::nullopt)
    // Raised after every change of the send log or the "needs you" items.
    CORVANE_STATE(int, logVersion, setLogVersion, 0)
    CORVANE_STATE(bool, sendHeldByLimit, setSendHeldByLimit, false)
    CORVANE_STATE(bool, showBrowserQuestion, setShowBrowserQuestion, false)
    CORVANE_STATE(bool, showPostingTerms, setShowPostingTerms, false)
    CORVANE_STATE(bool, claudeFixing, setClaudeFixing, false)
    CORVANE_STATE(bool, claudeInstalling, setClaudeInstalling, false)
    // Shown whole, where it can be read and copied, until the user closes it.
    CORVANE_STATE(std::optional<HandCommand>, handCommand, setHandCommand, std::nullopt)

public:
    // The send log changed on disk: screens that list it read it again.
    void bumpLogVersion() { setLogVersion(m_logVersion + 1); }

Q_SIGNALS:
    // Automatic posting was refused a run. The toast says why too, but no one may be looking at
    // the window: the shell tells the user where they are.
    void autoSendRefused(const QString& why);
    // A run stopped, whoever started it, and its end was told in a toast (`told`): the same toast,
    // where the user may not be looking.
    void runStopped(const QString& told);
};

} // namespace corvane
