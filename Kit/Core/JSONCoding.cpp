/*
 * Turns raw bytes into a QJsonValue and gives strict access by key to the members of one object,
 * reporting failures as DecodingError. The value from parseJsonBytes can go to a JsonReader, whose
 * constructor copies and sorts the members once; lookups through member() then use binary search.
 * The path helpers build the text that says where decoding failed, and joinPath extends it
 * outwards as an error climbs through nested values.
 */
#include "Core/JSONCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>

namespace corvane {

namespace json_detail {

QString typeName(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

void wrongType(const QJsonValue& json, const QString& path, const char* expected)
{
    throw DecodingError(path, QStringLiteral("expected %1, found %2").arg(QLatin1StringView(expected), typeName(json)));
}

QString indexPath(const QString& path, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(path).arg(index);
}

QString keyPath(const QString& path, QStringView key)
{
    if (path.isEmpty())
        return key.toString();
    return path + u'.' + key.toString();
}

// An index attaches directly and a name takes a dot: "leads" with "[3].name" gives
// "leads[3].name", while "leads" with "name" gives "leads.name".
QString joinPath(const QString& parent, const QString& child)
{
    if (child.isEmpty())
        return parent;
    if (parent.isEmpty() || child.startsWith(u'['))
        return parent + child;
    return parent + u'.' + child;
}

} // namespace json_detail

QJsonValue parseJsonBytes(const QByteArray& bytes)
{
    // QJsonDocument only takes arrays and objects at the top; wrapping the bytes in an array
    // lets a bare scalar through without changing what counts as valid JSON.
    QByteArray wrapped;
    wrapped.reserve(bytes.size() + 2);
    wrapped += '[';
    wrapped += bytes;
    wrapped += ']';
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    // Empty input becomes [] and 1,2 becomes [1,2]. Both parse without error, so only the size
    // check rejects them.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw DecodingError(QString(),
            QStringLiteral("not JSON (%1)")
                .arg(error.error == QJsonParseError::NoError ? QStringLiteral("expected one value")
                                                             : error.errorString()));
    return document.array().at(0);
}

JsonReader::JsonReader(const QJsonValue& json, QString path)
    : m_path(std::move(path))
{
    // Checked first because toObject() turns any other type into an empty object, which would look
    // like missing keys.
    if (!json.isObject())
        json_detail::wrongType(json, m_path, "an object");
    m_object = json.toObject();
    m_members.reserve(static_cast<size_t>(m_object.size()));
    for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it)
        m_members.emplace_back(it.key(), it.value());
    // Must stay the same ordering as the search in member(), or keys that are present would not be
    // found.
    std::sort(m_members.begin(), m_members.end(),
        [](const auto& a, const auto& b) { return QStringView(a.first) < QStringView(b.first); });
}

QJsonValue JsonReader::member(QStringView key) const
{
    const auto it = std::lower_bound(m_members.begin(), m_members.end(), key,
        [](const auto& entry, QStringView wanted) { return QStringView(entry.first) < wanted; });
    // The search stops at the first key not below the wanted one: "b" among "a" and "c" lands on
    // "c".
    if (it == m_members.end() || QStringView(it->first) != key)
        return QJsonValue(QJsonValue::Undefined);
    return it->second;
}

bool JsonReader::has(QStringView key) const
{
    const QJsonValue value = member(key);
    return !value.isUndefined() && !value.isNull();
}

} // namespace corvane
