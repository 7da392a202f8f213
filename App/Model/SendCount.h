#pragma once

#include "Core/Cancellation.h"
#include "Model/ModelTypes.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

namespace corvane {

class ModelCore;
class ReviewQuery;

// How many approved replies Send would post if pressed now, as the assistant's status tells it:
// posting's one answer (RunStatus::sendTries, the same the send takes its replies from), of
// every product. While Send would refuse whatever is ready (InterruptedRun::sendRefusal) it would
// post none, and the refusal says why; an approved reply's note in the review says so too.
//
// `changed` fires whenever that answer may differ: the leads, approvals or skips changed, the
// preferences (caps, sites, practice mode), the send log or the needs-you items, a record of a run
// that could or could not be written, or the time of day passed a point where it changes by itself
// (midnight, the end of a community's wait).
class SendCount : public QObject {
    Q_OBJECT
public:
    SendCount(ModelCore& core, ReviewQuery& query);
    ~SendCount() override;

    // Of every product.
    int everywhere() const;
    // Why Send would post none of the replies ready now, of any product; none when it would post
    // them, or when none is ready.
    std::optional<SendRefusal> refusal() const;

Q_SIGNALS:
    void changed();

private:
    void inputsChanged();
    // Wakes at the next moment the clock alone changes the answer.
    void followClock();
    QCoro::Task<void> wakeAt(std::chrono::milliseconds wait, std::shared_ptr<CancellationToken> token);

    ModelCore& m_core;
    std::shared_ptr<CancellationToken> m_wake;
    std::optional<QDateTime> m_wakeAt;
};

} // namespace corvane
