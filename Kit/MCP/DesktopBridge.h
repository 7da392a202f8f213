#pragma once

#include "Core/JSON.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace corvane {

// Everything an MCP tool does in the application goes through this one protocol; the server knows
// nothing else of the application. No operation fails: every problem is reported inside its
// result. Operations may be re-entered while an earlier call (an approval dialog) still waits.
class DesktopBridge {
public:
    struct Approval {
        bool approved = false;
        QString message;
        // Nobody was asked: the call was wrong (a lead there is not), and the message says how.
        bool refused = false;
    };
    struct Proof {
        QString text;
        std::optional<QByteArray> png; // absent when there is no screenshot to show
    };
    struct ActionResult {
        JSON value;
        bool isError = false;
    };

    virtual ~DesktopBridge() = default;

    virtual QCoro::Task<JSON> status() = 0;
    virtual QCoro::Task<JSON> listReady() = 0;
    virtual QCoro::Task<JSON> listApproved() = 0;
    // Approves nothing itself: asks the user and reports the answer, however long they take.
    virtual QCoro::Task<Approval> askUserToApprove(QString leadID) = 0;
    // No maximum means no limit.
    virtual QCoro::Task<JSON> sendApproved(std::optional<qint64> max) = 0;
    // No lead id means the latest posted reply that has a proof screenshot.
    virtual QCoro::Task<Proof> proof(std::optional<QString> leadID) = 0;
    // Pauses when true, resumes when false.
    virtual QCoro::Task<JSON> pause(bool paused) = 0;
    // Every action tool: its name exactly as called and the call's arguments unchanged.
    virtual QCoro::Task<ActionResult> perform(QString name, JSON arguments) = 0;
};

} // namespace corvane
