#pragma once

#include <QCoroTask>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace corvane {

// The backup brain as the settings show and change it: the small model this computer runs when
// Claude cannot post.
class BackupBrain {
public:
    virtual ~BackupBrain() = default;

    // How it stands now, asked afresh at every call.
    struct State {
        // Its runner program is on this computer.
        bool runnerFound = false;
        // The model files and the runner are there.
        bool installed = false;
        bool downloading = false;
        qint64 sizeOnDisk = 0;
    };
    virtual State state() const = 0;
    // Fetches the model; none when it is ready, else a one-line message for the user.
    virtual QCoro::Task<std::optional<QString>> download() = 0;
    // Stops the runner and deletes the downloaded model.
    virtual void remove() = 0;
};

} // namespace corvane
