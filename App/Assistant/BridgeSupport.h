#pragma once

#include "Core/JSON.h"
#include "Core/NeedsYou.h"
#include "MCP/DesktopBridge.h"

#include <QDateTime>
#include <QList>

namespace corvane {

class AppModel;
struct Lead;

// What the bridge's tools share: answers, times, and the posting state read through whichever
// posting interface the model has. Plain functions, so that coroutine bodies build no braced
// values of their own.
namespace BridgeSupport {

// A time in tool results: ISO 8601 in UTC without fractions, as in 2025-01-31T09:05:00Z.
QString iso(const QDateTime& time);

DesktopBridge::ActionResult success(JSON value);
DesktopBridge::ActionResult failure(const QString& text);
// {"ok": true} with up to two further members.
JSON ok();
JSON ok(const QString& key, JSON value);
JSON ok(const QString& key, JSON value, const QString& key2, JSON value2);
JSON closedStatus();

QList<NeedsYou> needsYou(AppModel& model);

} // namespace BridgeSupport

} // namespace corvane
