/*
 * Turns a recorded page into a PageSnapshot for tests. loadSnapshot aborts the test run when the
 * file can't be opened or parsed, while a field that is missing or of the wrong type in
 * well-formed JSON falls back to Qt's empty default. optionalText keeps a missing name or value
 * apart from an empty one.
 */
#pragma once

// Reads a recorded page from tests/Browser/fixtures: a JSON object with "url", "title", "text" and
// "refs", each ref {"ref", "role", "name"?, "value"?, "actions", "disabled"?, "richText"?}.

#include "Browser/PageSnapshot.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace test {

inline std::optional<QString> optionalText(const QJsonObject& object, const char* key)
{
    // An empty string still counts as present; a missing key, null or a number gives nullopt.
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

inline corvane::PageSnapshot loadSnapshot(const QString& name)
{
    QFile file(QStringLiteral(BROWSER_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    QJsonParseError error;
    const QJsonObject page = QJsonDocument::fromJson(file.readAll(), &error).object();
    // A JSON array at the top level passes this check, and object() then gives an empty page.
    if (error.error != QJsonParseError::NoError)
        qFatal("fixture %s: %s", qPrintable(name), qPrintable(error.errorString()));
    corvane::PageSnapshot snapshot{ page.value(u"url").toString(), page.value(u"title").toString(), {},
        page.value(u"text").toString() };
    for (const QJsonValue& item : page.value(u"refs").toArray()) {
        const QJsonObject ref = item.toObject();
        QStringList actions;
        for (const QJsonValue& action : ref.value(u"actions").toArray())
            actions << action.toString();
        snapshot.refs << corvane::PageRef{ ref.value(u"ref").toString(), ref.value(u"role").toString(),
            optionalText(ref, "name"), optionalText(ref, "value"), actions, ref.value(u"disabled").toBool(),
            ref.value(u"richText").toBool() };
    }
    return snapshot;
}

} // namespace test
