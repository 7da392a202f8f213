#pragma once

#include "API/APIClient.h"
#include "Core/NeedsYou.h"
#include "Model/ModelTypes.h"
#include "Model/Ports/SendControl.h"
#include "Sender/RunEnd.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class AutoPost;
class ClaudeSetup;
class Permissions;
class PostingEngine;
class PostingQueries;
class PostingRecovery;
class RunRecords;
class Sender;
struct PostingContext;
struct SendEvent;

// The send: the checks before a run (asking the user what is missing and holding the send
// meanwhile), its start, the engine's events turned into run states, the floating panel and
// analytics, and the end of the run. It owns the engine of the latest run and the send held for
// the posting terms or the browser question. A QObject only so that the run can tell it is gone.
class PostingSend : public QObject, public SendControl {
public:
    struct Parts {
        const PostingQueries& queries;
        RunRecords& records;
        PostingEngine& engine;
        PostingRecovery& recovery;
        AutoPost& autoPost;
        ClaudeSetup& claudeSetup;
        Permissions& permissions;
    };

    PostingSend(const PostingContext& context, Parts parts);

    // Checks whether a run may start and starts it; the one-line status. Never throws.
    QString sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product) override;
    QString sendApproved(const HeldSend& send) { return sendApproved(send.max, send.by, send.product); }
    // The send held for the posting terms or the browser question.
    std::optional<HeldSend> heldSend() const { return m_held; }
    void agreePostingTerms() override;
    void declinePostingTerms() override;
    void browserChosenThenSend() override;
    void cancelBrowserQuestion() override;

    void setPaused(bool paused) override;
    void stopSending() override;
    // The engine of the latest run, kept until the next one starts.
    const std::shared_ptr<Sender>& sender() const { return m_sender; }

private:
    // Runs `then` after `wait` on the sleeper, unless the send or its model is gone by then.
    QCoro::Task<void> later(std::chrono::milliseconds wait, std::function<void()> then);
    void addSetupItem(NeedsYou::Kind kind, const QString& detail, const QString& event, const QString& by,
        const QString& toastTitle, const QString& toastBody);
    QCoro::Task<void> run(
        std::shared_ptr<Sender> sender, QList<Lead> items, std::shared_ptr<APIClient> client, HeldSend held);
    void applyEvent(const QList<Lead>& items, const SendEvent& event);
    QCoro::Task<void> endRun(RunEnd end, HeldSend held);

    const PostingContext& m_context;
    Parts m_parts;
    std::shared_ptr<Sender> m_sender;
    std::optional<HeldSend> m_held;
};

} // namespace corvane
