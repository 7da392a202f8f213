#pragma once

// Strict reading and plain writing of records. A record decodes in a few lines:
//
//     static SendRecord fromJson(const QJsonValue& json, const QString& path = {})
//     {
//         const JsonReader r(json, path);
//         return {r.get<QString>("id"), r.optional<QString>("productID"), ...};
//     }
//
// A missing required key, a null where a value is required, or a value of the wrong JSON type
// throws one DecodingError naming the key path ("leads[3].reply_draft"). Unknown keys are
// ignored. Writing leaves absent optionals out.

#include "Core/Error.h"
#include "Core/JSONEncoder.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace corvane {

// How one type travels as JSON. Records provide `fromJson`/`toJson`; the common scalar and
// container types are specialised below; other headers add their own (Site, JSON).
template <class T>
struct JsonCoding {
    static T decode(const QJsonValue& json, const QString& path) { return T::fromJson(json, path); }
    static QJsonValue encode(const T& value) { return value.toJson(); }
};

namespace json_detail {
QString typeName(const QJsonValue& json);
[[noreturn]] void wrongType(const QJsonValue& json, const QString& path, const char* expected);
QString indexPath(const QString& path, qsizetype index);
QString keyPath(const QString& path, QStringView key);
} // namespace json_detail

template <>
struct JsonCoding<QString> {
    static QString decode(const QJsonValue& json, const QString& path)
    {
        if (!json.isString())
            json_detail::wrongType(json, path, "a string");
        return json.toString();
    }
    static QJsonValue encode(const QString& value) { return value; }
};

template <>
struct JsonCoding<bool> {
    static bool decode(const QJsonValue& json, const QString& path)
    {
        if (!json.isBool())
            json_detail::wrongType(json, path, "a boolean");
        return json.toBool();
    }
    static QJsonValue encode(bool value) { return value; }
};

template <>
struct JsonCoding<double> {
    static double decode(const QJsonValue& json, const QString& path)
    {
        if (!json.isDouble())
            json_detail::wrongType(json, path, "a number");
        return json.toDouble();
    }
    static QJsonValue encode(double value) { return value; }
};

// Integers refuse fractions and values outside the type's range.
template <std::integral I>
    requires(!std::same_as<I, bool>)
struct JsonCoding<I> {
    static I decode(const QJsonValue& json, const QString& path)
    {
        if (!json.isDouble())
            json_detail::wrongType(json, path, "an integer");
        const double number = json.toDouble();
        if (number != std::trunc(number))
            throw DecodingError(path, QStringLiteral("expected an integer, found %1").arg(number));
        if (number < static_cast<double>(std::numeric_limits<I>::min())
            || number >= std::ldexp(1.0, std::numeric_limits<I>::digits))
            throw DecodingError(path, QStringLiteral("integer %1 is out of range").arg(number));
        // Qt keeps integers exactly; take that form when it has one (beyond 2^53).
        return static_cast<I>(json.toInteger(static_cast<qint64>(number)));
    }
    static QJsonValue encode(I value) { return static_cast<qint64>(value); }
};

// Dates in local files: seconds since 1 January 2001.
template <>
struct JsonCoding<QDateTime> {
    static QDateTime decode(const QJsonValue& json, const QString& path)
    {
        return dateFromReferenceSeconds(JsonCoding<double>::decode(json, path));
    }
    static QJsonValue encode(const QDateTime& value) { return referenceSeconds(value); }
};

template <>
struct JsonCoding<QJsonValue> {
    static QJsonValue decode(const QJsonValue& json, const QString&) { return json; }
    static QJsonValue encode(const QJsonValue& value) { return value; }
};

template <class T>
struct JsonCoding<QList<T>> {
    static QList<T> decode(const QJsonValue& json, const QString& path)
    {
        if (!json.isArray())
            json_detail::wrongType(json, path, "an array");
        const QJsonArray array = json.toArray();
        QList<T> result;
        result.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            result.append(JsonCoding<T>::decode(array.at(i), json_detail::indexPath(path, i)));
        return result;
    }
    static QJsonValue encode(const QList<T>& values)
    {
        QJsonArray array;
        for (const T& value : values)
            array.append(JsonCoding<T>::encode(value));
        return array;
    }
};

// A dictionary keyed by text is a JSON object.
template <class T>
struct JsonCoding<QMap<QString, T>> {
    static QMap<QString, T> decode(const QJsonValue& json, const QString& path)
    {
        if (!json.isObject())
            json_detail::wrongType(json, path, "an object");
        const QJsonObject object = json.toObject();
        QMap<QString, T> result;
        for (auto it = object.begin(); it != object.end(); ++it)
            result.insert(it.key(), JsonCoding<T>::decode(it.value(), json_detail::keyPath(path, it.key())));
        return result;
    }
    static QJsonValue encode(const QMap<QString, T>& values)
    {
        QJsonObject object;
        for (auto it = values.begin(); it != values.end(); ++it)
            object.insert(it.key(), JsonCoding<T>::encode(it.value()));
        return object;
    }
};

template <class T>
T decodeJson(const QJsonValue& json, const QString& path = {})
{
    return JsonCoding<T>::decode(json, path);
}

template <class T>
QJsonValue encodeJson(const T& value)
{
    return JsonCoding<T>::encode(value);
}

// Parses bytes holding one JSON document of any kind (a bare scalar included). Throws
// DecodingError with the parser's message when the bytes are not JSON.
QJsonValue parseJsonBytes(const QByteArray& bytes);

// Reads the members of one JSON object strictly.
class JsonReader {
public:
    // Throws DecodingError when `json` is not an object.
    explicit JsonReader(const QJsonValue& json, QString path = {});

    // Required: missing or null throws.
    template <class T>
    T get(QStringView key) const
    {
        const QJsonValue value = m_object.value(key);
        const QString where = json_detail::keyPath(m_path, key);
        if (value.isUndefined())
            throw DecodingError(where, QStringLiteral("required key is missing"));
        if (value.isNull())
            throw DecodingError(where, QStringLiteral("required value is null"));
        return JsonCoding<T>::decode(value, where);
    }

    // Optional: missing or null gives nullopt; any other value must decode.
    template <class T>
    std::optional<T> optional(QStringView key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return JsonCoding<T>::decode(value, json_detail::keyPath(m_path, key));
    }

    bool has(QStringView key) const;
    const QJsonObject& object() const { return m_object; }
    const QString& path() const { return m_path; }

private:
    QJsonObject m_object;
    QString m_path;
};

// Writes the members of one JSON object; optionals without a value are left out.
class JsonWriter {
public:
    template <class T>
    JsonWriter& put(const QString& key, const T& value)
    {
        m_object.insert(key, JsonCoding<T>::encode(value));
        return *this;
    }

    template <class T>
    JsonWriter& put(const QString& key, const std::optional<T>& value)
    {
        if (value)
            m_object.insert(key, JsonCoding<T>::encode(*value));
        return *this;
    }

    JsonWriter& put(const QString& key, const char* value) { return put(key, QString::fromUtf8(value)); }

    QJsonObject object() const { return m_object; }
    operator QJsonValue() const { return m_object; }

private:
    QJsonObject m_object;
};

} // namespace corvane
