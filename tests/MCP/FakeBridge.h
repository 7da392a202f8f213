#pragma once

#include "MCP/DesktopBridge.h"

#include <QList>
#include <QObject>

namespace corvane::test {

// A scripted desktop bridge for the MCP server's tests and for mcp-test-server. It records every
// call and answers from its script:
// - status, list_ready, list_approved, send_approved and pause answer the JSON values below;
// - approve approves every lead except "declined"; a lead in `heldLeads` waits until release(),
//   and a lead "slow-N" waits N milliseconds (an approval dialog left open);
// - proof has a screenshot for every lead except "none";
// - an action tool answers `scriptedAction` when set; one missing one of its required arguments fails with "<name> is
// required",
//   otherwise it answers {"tool": name, "arguments": arguments}.
class FakeBridge : public QObject, public DesktopBridge {
    Q_OBJECT

public:
    struct Call {
        QString operation;
        JSON argument;
    };

    QList<Call> calls;
    JSON statusResult = JSON::object({ { QStringLiteral("paused"), false }, { QStringLiteral("ready"), 2 } });
    JSON listResult = JSON::array({ JSON::object({ { QStringLiteral("id"), "lead-1" } }) });
    JSON sendResult = JSON("Sending started.");
    QList<QString> heldLeads;
    // When set, every action tool answers this instead.
    std::optional<ActionResult> scriptedAction;
    // A small valid PNG (1x1), so a client that decodes the image sees a real one.
    static QByteArray samplePNG();

    QCoro::Task<JSON> status() override;
    QCoro::Task<JSON> listReady() override;
    QCoro::Task<JSON> listApproved() override;
    QCoro::Task<Approval> askUserToApprove(QString leadID) override;
    QCoro::Task<JSON> sendApproved(std::optional<qint64> max) override;
    QCoro::Task<Proof> proof(std::optional<QString> leadID) override;
    QCoro::Task<JSON> pause(bool paused) override;
    QCoro::Task<ActionResult> perform(QString name, JSON arguments) override;

    void release(const QString& leadID) { Q_EMIT released(leadID); }

Q_SIGNALS:
    void released(const QString& leadID);
};

} // namespace corvane::test
