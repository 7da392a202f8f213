#pragma once

#include "Core/FileWrite.h"
#include "Model/ModelTypes.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace corvane {

struct PostingContext;

// Whether the records a run writes (the post history, the journal, the holds that say which
// replies may already be up) can be kept, and whether the practice mode is known: a run starts
// only when both are so. While the records cannot be kept it looks again every few seconds and
// tells the screens when that changes what Send would do. A QObject only so that its waits can
// tell it is gone.
class RunRecords : public QObject {
public:
    explicit RunRecords(const PostingContext& context);

    // The sentence that says the records of a run cannot be kept, and why.
    static QString cannotRecord(const std::optional<FileWriteError>& error);

    // Why Send refuses once the cut-off run is settled: the practice mode is unknown, or the
    // records of a run cannot be kept.
    std::optional<SendRefusal> runRefusal() const;
    // Why no run may start while the practice mode is unknown: real threads could get practice
    // replies.
    std::optional<SendRefusal> practiceRefusal() const;
    // Why the records of a run cannot be kept, as far as is known without writing them: one of
    // them failed to be written, or the disk has no room for them.
    std::optional<SendRefusal> recordRefusal() const;
    // Why no run may start: the post history, the journal or the needs-you list cannot be
    // written now (each is written to find out).
    std::optional<QString> cannotRecordRun();
    // The post history and the needs-you list hold on disk all that the last run left in them.
    bool runRecorded() const;
    // While the records of a run cannot be kept, looks again every few seconds, writes them once
    // the disk has room, and tells the screens when that changes what Send would do. Runs on by
    // itself; a call while it runs does nothing more.
    void followRecords();

private:
    QCoro::Task<void> follow();

    const PostingContext& m_context;
    // `followRecords` is under way.
    bool m_following = false;
    // What the screens were last told about keeping the records of a run.
    std::optional<SendRefusal> m_told;
};

} // namespace corvane
