#pragma once

#include "API/FounderMessage.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>

namespace corvane {

class ModelCore;

// The founder's messages, the tutorial dock, and the application's own updates.
class FounderController : public QObject {
    Q_OBJECT
public:
    explicit FounderController(ModelCore& core, QObject* parent = nullptr);

    // ---- Founder messages and tutorial dock ----
    QCoro::Task<void> checkFounderMessages(bool force);
    void showNextFounderMessage();
    void closeFounderMessage();
    // The message's sheet went away without its close button: the message stays unanswered, and
    // the next unseen one follows straight away.
    void putAwayFounderMessage();
    QCoro::Task<void> replyFounderMessage(QString text);
    void openTutorialDock();
    void closeTutorialDock();
    // The dock folded to its header, or open again.
    void foldTutorialDock(bool folded);
    FounderMessage previewFounderMessage() const;

    // ---- Updates ----
    QCoro::Task<void> checkForUpdate();
    void installUpdate();
    // The update's log: "corvane-update.log" in the scratch folder.
    QString updateLogPath() const;

private:
    enum class FounderCall { seen, dismiss };
    QCoro::Task<void> founderCall(QString id, FounderCall call);
    QCoro::Task<void> runUpdate(QString version);
    void updateFinished(bool ok, const QString& errorText);

    ModelCore& m_core;
    QSet<QString> m_founderShown;
    QDateTime m_founderLastCheck;
};

} // namespace corvane
