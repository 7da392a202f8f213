#pragma once

#include "Browser.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QRectF>

namespace corvane::cua {

// Turns a page's accessibility tree (Accessibility.getFullAXTree) into the two shapes the
// driver's tools answer with. Pure: the only state touched is the page's element tokens, which
// stay the same for a DOM node across reads so that a token read earlier still names its element.
namespace PageReader {

// The "semantic_v2" snapshot: "refs" (actionable elements), "outline" (the page's structure, one
// line per heading, landmark and element), "content_refs" (its text blocks) and "page".
QJsonObject semantic(const QJsonArray& axNodes, Page& page, const QString& url, const QString& title);

// Where each laid-out DOM node is in the viewport, from DOMSnapshot.captureSnapshot.
QHash<int, QRectF> layout(const QJsonObject& domSnapshot);

// The window's element tree as a flat list in document order: the window, its web area, then the
// page's elements with desktop-style roles, tokens (texts included), labels, values, actions and
// screen frames (viewport frames moved by `origin`). At most `maxElements` entries.
QJsonArray elements(const QJsonArray& axNodes, Page& page, const QString& title, const QHash<int, QRectF>& frames,
    QPointF origin, int maxElements);

// The element token for a DOM node, made on first sight.
QString tokenFor(Page& page, int backendNodeId);

} // namespace PageReader

} // namespace corvane::cua
