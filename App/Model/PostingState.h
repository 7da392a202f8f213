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

// A send held until the user answers a question; replaying it calls the send with these values.
struct HeldSend {
    std::optional<qint64> max;
    QString by;
    std::optional<QString> product;
    bool operator==(const HeldSend&) const = default;
};

using RunStates = QMap<QString, LeadRunState>;
using SkipReasons = QMap<QString, QString>;

// The posting run as the screens see it. Posting orchestration writes these; the model core
// reads them.
class PostingState : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvane::RunStates runStates READ runStates WRITE setRunStates NOTIFY runStatesChanged)
    Q_PROPERTY(QList<corvane::Lead> runQueue READ runQueue WRITE setRunQueue NOTIFY runQueueChanged)
    Q_PROPERTY(bool isSending READ isSending WRITE setIsSending NOTIFY isSendingChanged)
    Q_PROPERTY(std::optional<corvane::RunEnd> lastRunEnd READ lastRunEnd WRITE setLastRunEnd NOTIFY lastRunEndChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(std::optional<corvane::HeldSend> pendingClaudeSend READ pendingClaudeSend WRITE setPendingClaudeSend
            NOTIFY pendingClaudeSendChanged)
    Q_PROPERTY(corvane::SkipReasons lastRunSkips READ lastRunSkips WRITE setLastRunSkips NOTIFY lastRunSkipsChanged)
    Q_PROPERTY(QList<corvane::SiteNotice> siteNotices READ siteNotices WRITE setSiteNotices NOTIFY siteNoticesChanged)
    Q_PROPERTY(QSet<QString> autoTried READ autoTried WRITE setAutoTried NOTIFY autoTriedChanged)
    Q_PROPERTY(std::optional<QString> interruptedNote READ interruptedNote WRITE setInterruptedNote NOTIFY
            interruptedNoteChanged)
    Q_PROPERTY(int logVersion READ logVersion WRITE setLogVersion NOTIFY logVersionChanged)
    Q_PROPERTY(bool sendHeldByLimit READ sendHeldByLimit WRITE setSendHeldByLimit NOTIFY sendHeldByLimitChanged)
    Q_PROPERTY(bool showBrowserQuestion READ showBrowserQuestion WRITE setShowBrowserQuestion NOTIFY
            showBrowserQuestionChanged)
    Q_PROPERTY(bool showPostingTerms READ showPostingTerms WRITE setShowPostingTerms NOTIFY showPostingTermsChanged)
    Q_PROPERTY(bool claudeFixing READ claudeFixing WRITE setClaudeFixing NOTIFY claudeFixingChanged)
    Q_PROPERTY(bool claudeInstalling READ claudeInstalling WRITE setClaudeInstalling NOTIFY claudeInstallingChanged)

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

public:
    // The send log changed on disk: screens that list it read it again.
    void bumpLogVersion() { setLogVersion(m_logVersion + 1); }

Q_SIGNALS:
    void runStatesChanged();
    void runQueueChanged();
    void isSendingChanged();
    void lastRunEndChanged();
    void pausedChanged();
    void pendingClaudeSendChanged();
    void lastRunSkipsChanged();
    void siteNoticesChanged();
    void autoTriedChanged();
    void interruptedNoteChanged();
    void logVersionChanged();
    void sendHeldByLimitChanged();
    void showBrowserQuestionChanged();
    void showPostingTermsChanged();
    void claudeFixingChanged();
    void claudeInstallingChanged();
};

} // namespace corvane
