/*
 * Answers the desktop operations from fields that a test sets, without touching a real desktop.
 * Each operation first appends its name and argument to calls, so a request that is refused or
 * still waiting is recorded as well. Approvals can be held until release() emits the signal they
 * wait for, and actions are checked against the server's own tool schemas.
 */
#include "FakeBridge.h"

#include "MCP/LocalMCPServer.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QImage>
#include <QTimer>

namespace corvane::test {

QByteArray FakeBridge::samplePNG()
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QCoro::Task<JSON> FakeBridge::status()
{
    calls.append({ QStringLiteral("status"), {} });
    co_return JSON(statusResult); // a copy: QCoro 0.8 moves from a co_returned lvalue
}

QCoro::Task<JSON> FakeBridge::listReady()
{
    calls.append({ QStringLiteral("listReady"), {} });
    co_return JSON(listResult);
}

QCoro::Task<JSON> FakeBridge::listApproved()
{
    calls.append({ QStringLiteral("listApproved"), {} });
    co_return JSON(listResult);
}

QCoro::Task<DesktopBridge::Approval> FakeBridge::askUserToApprove(QString leadID)
{
    calls.append({ QStringLiteral("askUserToApprove"), leadID });
    if (heldLeads.contains(leadID)) {
        // release() wakes every held approval, so each one checks for its own lead and otherwise
        // waits again. The signal isn't stored: a release sent before the approval waits has no
        // effect.
        while (true) {
            const QString released = co_await qCoro(this, &FakeBridge::released);
            if (released == leadID)
                break;
        }
    } else if (leadID.startsWith(u"slow-")) {
        QTimer timer;
        timer.setSingleShot(true);
        // "slow-250" waits 250 ms; a rest that isn't a number gives 0.
        timer.start(leadID.sliced(5).toInt());
        co_await timer;
    }
    if (leadID == u"declined")
        co_return Approval{ false, QStringLiteral("The user said no.") };
    co_return Approval{ true, QStringLiteral("Approved.") };
}

QCoro::Task<JSON> FakeBridge::sendApproved(std::optional<qint64> max)
{
    calls.append({ QStringLiteral("sendApproved"), max ? JSON(*max) : JSON() });
    co_return JSON(sendResult);
}

QCoro::Task<DesktopBridge::Proof> FakeBridge::proof(std::optional<QString> leadID)
{
    calls.append({ QStringLiteral("proof"), leadID ? JSON(*leadID) : JSON() });
    // An absent lead never equals "none", so it gets the screenshot.
    if (leadID == QStringLiteral("none"))
        co_return Proof{ QStringLiteral("No proof screenshot yet."), std::nullopt };
    co_return Proof{ QStringLiteral("Posted on reddit."), samplePNG() };
}

QCoro::Task<JSON> FakeBridge::pause(bool paused)
{
    calls.append({ QStringLiteral("pause"), paused });
    co_return JSON::object({ { QStringLiteral("paused"), paused } });
}

QCoro::Task<DesktopBridge::ActionResult> FakeBridge::perform(QString name, JSON arguments)
{
    calls.append({ QStringLiteral("perform:") + name, arguments });
    // Checked first, so a scripted answer also replaces the error for missing arguments.
    if (scriptedAction)
        co_return ActionResult(*scriptedAction);
    for (const JSON& schema : LocalMCPServer::actionTools()) {
        if (schema[u"name"].string() != name)
            continue;
        for (const JSON& required : *schema[u"inputSchema"][u"required"].arrayValue()) {
            const QString argument = required.string().value_or(QString());
            // An explicit null counts as missing, and the first missing name in the schema's order
            // is reported. A tool name found in no schema skips these checks and is echoed back.
            if (!arguments.member(argument) || arguments[argument].isNull())
                co_return ActionResult{ JSON(argument + QStringLiteral(" is required")), true };
        }
    }
    co_return ActionResult{
        JSON::object({ { QStringLiteral("tool"), name }, { QStringLiteral("arguments"), arguments } }), false
    };
}

} // namespace corvane::test
