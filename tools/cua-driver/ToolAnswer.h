#pragma once

#include "Core/JSON.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace corvane::cua {

// What one tool call answers: structured content, its text, PNG images, and whether it failed.
struct ToolAnswer {
    QJsonObject structured;
    QString text;
    QList<QByteArray> pngs;
    bool isError = false;
    QJsonObject toMcpResult() const;
};

// A successful answer: "status" "ok" added to the structured content.
ToolAnswer ok(QJsonObject structured, QString text);

// A rectangle as answers carry it.
QJsonObject rectJson(double x, double y, double w, double h);

// A text argument, empty when it is missing or not text.
QString stringArg(const JSON& args, QStringView key);

} // namespace corvane::cua
