#pragma once

#include "Core/FileWrite.h"

#include <QObject>
#include <QString>
#include <optional>

namespace corvane {

// Something the user must hear about one of the files the application keeps: a change that could
// not be saved (and, later, that it was saved after all), or a damaged file kept aside.
struct StoreEvent {
    enum class Kind {
        notSaved, // the file keeps its old content; `error` says why
        saved, // a file that could not be saved was saved again
        keptAside, // the file could not be read (whole or in part) and was kept as `aside`
    };
    Kind kind = Kind::notSaved;
    QString path;
    std::optional<FileWriteError> error;
    // Where a damaged file was kept; empty when keeping it failed and it was left in place.
    QString aside;
    // How many of the file's records could not be read; 0 when that is not known (the whole file
    // could not be read, or it was cut off).
    int damagedRecords = 0;
    // How many records were read and kept.
    int keptRecords = 0;

    // A file that keeps its old content because `error` stopped its save; the log hears of every
    // such failure, the user of the first of a run of them.
    static StoreEvent notSavedLogged(const QString& path, const FileWriteError& error);
};

// Where the stores report what the user must hear of. The stores live in the framework and know
// no window: the application listens here and tells the user. Reports may come from any thread;
// a listener connected with a context object hears them on that object's thread.
class StoreReports : public QObject {
    Q_OBJECT
public:
    static StoreReports& shared();
    void report(const StoreEvent& event) { Q_EMIT reported(event); }

Q_SIGNALS:
    void reported(const corvane::StoreEvent& event);

private:
    StoreReports() = default;
};

} // namespace corvane
