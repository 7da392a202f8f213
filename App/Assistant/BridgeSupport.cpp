/*
 * Builds the answers the bridge's tools return, and reads the posting run's open items. The ok
 * overloads stack, each adding one member to the answer of the shorter one.
 */
#include "Assistant/BridgeSupport.h"

#include "Assistant/AssistantTexts.h"
#include "Model/AppModel.h"
#include "Model/Ports/RunStatus.h"

namespace corvane::BridgeSupport {

// Converts to UTC before formatting, so 10:05 at an offset of +01:00 comes out as 09:05:00Z.
QString iso(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

DesktopBridge::ActionResult success(JSON value)
{
    DesktopBridge::ActionResult result;
    result.value = std::move(value);
    return result;
}

// The text becomes the whole value, a plain JSON string; isError is what tells it from a success.
DesktopBridge::ActionResult failure(const QString& text)
{
    DesktopBridge::ActionResult result;
    result.value = JSON(text);
    result.isError = true;
    return result;
}

JSON ok()
{
    JSON answer;
    answer.insert(QStringLiteral("ok"), true);
    return answer;
}

JSON ok(const QString& key, JSON value)
{
    JSON answer = ok();
    answer.insert(key, std::move(value));
    return answer;
}

JSON ok(const QString& key, JSON value, const QString& key2, JSON value2)
{
    JSON answer = ok(key, std::move(value));
    answer.insert(key2, std::move(value2));
    return answer;
}

JSON closedStatus()
{
    JSON status;
    status.insert(QStringLiteral("error"), AssistantTexts::appClosedStatus());
    return status;
}

QList<NeedsYou> needsYou(AppModel& model)
{
    // A model built without posting has no status object, which reads as an empty list.
    const RunStatus* status = model.services().posting.status.get();
    return status ? status->needsYou() : QList<NeedsYou>();
}

} // namespace corvane::BridgeSupport
