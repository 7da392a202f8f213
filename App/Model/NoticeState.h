#pragma once

#include "API/FounderMessage.h"
#include "Model/StateField.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <optional>

namespace corvane {

// The last MCP tool Claude called, and when.
struct ClaudeCall {
    QString tool;
    QDateTime at;
    bool operator==(const ClaudeCall&) const = default;
};

// What the model tells the user outside the screens' own content: the toast, founder messages,
// an available update, and the state of the link with Claude.
class NoticeState : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    CORVANE_STATE(std::optional<QString>, toast, setToast, std::nullopt)
    CORVANE_STATE(bool, toastIsError, setToastIsError, false)
    CORVANE_STATE(bool, toastUndo, setToastUndo, false)
    CORVANE_STATE(QList<FounderMessage>, founderMessages, setFounderMessages, {})
    CORVANE_STATE(std::optional<FounderMessage>, founderMessage, setFounderMessage, std::nullopt)
    CORVANE_STATE(std::optional<QString>, updateAvailable, setUpdateAvailable, std::nullopt)
    CORVANE_STATE(bool, updating, setUpdating, false)
    CORVANE_STATE(std::optional<QString>, mcpError, setMcpError, std::nullopt)
    CORVANE_STATE(std::optional<ClaudeCall>, lastClaudeCall, setLastClaudeCall, std::nullopt)
    // The distant past until the panel is first shown.
    CORVANE_STATE(QDateTime, lastSeenClaude, setLastSeenClaude, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
    CORVANE_STATE(int, messagesVersion, setMessagesVersion, 0)
    // What could not be saved, and which damaged files were kept where; shown until dismissed.
    CORVANE_STATE(std::optional<QString>, storeNotice, setStoreNotice, std::nullopt)

public:
    void bumpMessagesVersion() { setMessagesVersion(m_messagesVersion + 1); }

    // Shows a toast. The model core clears it after a few seconds unless a newer one took its
    // place.
    void say(const QString& text, bool error = false, bool undo = false)
    {
        setToast(text);
        setToastIsError(error);
        setToastUndo(undo);
        Q_EMIT said(text);
    }

Q_SIGNALS:
    void said(const QString& text);
};

} // namespace corvane
