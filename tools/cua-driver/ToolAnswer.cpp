/*
 * Turns a tool's result into the JSON an MCP host expects and holds small helpers for building
 * answers and reading arguments.
 */
#include "ToolAnswer.h"

#include <QJsonArray>

namespace corvane::cua {

QJsonObject ToolAnswer::toMcpResult() const
{
    QJsonArray content;
    // The text block comes first, also when it is empty, and the images follow in the order of
    // `pngs`.
    content.append(QJsonObject{ { QStringLiteral("type"), QStringLiteral("text") }, { QStringLiteral("text"), text } });
    for (const QByteArray& png : pngs)
        content.append(QJsonObject{ { QStringLiteral("type"), QStringLiteral("image") },
            { QStringLiteral("data"), QString::fromLatin1(png.toBase64()) },
            { QStringLiteral("mimeType"), QStringLiteral("image/png") } });
    return QJsonObject{ { QStringLiteral("content"), content }, { QStringLiteral("structuredContent"), structured },
        { QStringLiteral("isError"), isError } };
}

ToolAnswer ok(QJsonObject structured, QString text)
{
    // Replaces a "status" the caller may have put in. `structured` is a copy, so the caller's
    // object stays as it was.
    structured.insert(QStringLiteral("status"), QStringLiteral("ok"));
    return ToolAnswer{ structured, std::move(text), {}, false };
}

QJsonObject rectJson(double x, double y, double w, double h)
{
    return QJsonObject{ { QStringLiteral("x"), x }, { QStringLiteral("y"), y }, { QStringLiteral("w"), w },
        { QStringLiteral("h"), h } };
}

QString stringArg(const JSON& args, QStringView key)
{
    return args[key].string().value_or(QString());
}

} // namespace corvane::cua
