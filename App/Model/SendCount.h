#pragma once

#include "Core/Cancellation.h"
#include "Model/Ports/PostingPort.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

namespace corvane {

class ModelCore;
class ReviewController;

// How many approved replies Send would post if pressed now, as the review screen, the tray, the
// menus, the approve toast and the assistant count them: posting's one answer
// (PostingPort::sendTries, the same the send takes its replies from), for the review's product
// filter or for every product. While Send would refuse whatever is ready (PostingPort::
// sendRefusal) it would post none, and the refusal says why in place of a number.
//
// `changed` fires whenever that answer may differ: the leads, approvals, skips or product filter
// changed, the preferences (caps, sites, practice mode), the send log or the needs-you items, a
// record of a run that could or could not be written, or the time of day passed a point where it
// changes by itself (midnight, the end of a community's wait).
class SendCount : public QObject {
    Q_OBJECT
public:
    SendCount(ModelCore& core, ReviewController& review);
    ~SendCount() override;

    // Of the review's product filter: what the review screen's Send buttons post.
    int ofFilter() const;
    // Of every product: what the tray's and the menu's Send post.
    int everywhere() const;
    // Why Send would post none of the replies ready now, of any product; none when it would post
    // them, or when none is ready.
    std::optional<SendRefusal> refusal() const;

Q_SIGNALS:
    void changed();

private:
    int count(const std::optional<QString>& product) const;
    void inputsChanged();
    // Wakes at the next moment the clock alone changes the answer.
    void followClock();
    QCoro::Task<void> wakeAt(std::chrono::milliseconds wait, std::shared_ptr<CancellationToken> token);

    ModelCore& m_core;
    std::shared_ptr<CancellationToken> m_wake;
    std::optional<QDateTime> m_wakeAt;
};

} // namespace corvane
