#pragma once

#include "Core/JSON.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvane {

// One tool call's answer, as the sessions read it. A tool that failed on its own terms comes back
// with `isError` set; only the transport throws.
struct ToolResult {
    QString text; // the text parts, joined with nothing between them
    JSON structured; // the structured content, null when there is none
    QList<QByteArray> images; // the decoded image parts, in order
    bool isError = false;

    // Reads the "result" member of a "tools/call" answer; never fails.
    static ToolResult fromResult(const JSON& result);
};

} // namespace corvane
