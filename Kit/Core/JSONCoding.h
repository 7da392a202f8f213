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
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

// How one type travels as JSON. Records provide `fromJson`/`toJson`; the common scalar and
// container types are specialised below; other headers add their own (Site, JSON).
template <class T> struct JsonCoding {
    static T decode(const QJsonValue& json, const QString& path) { return T::fromJson(json, path); }
    static QJsonValue encode(const T& value) { return value.toJson(); }
    // A record that can write itself straight to bytes (large stores do) skips the value tree.
    static void write(QByteArray& out, const T& value) requires requires { value.writeJson(out); }
    {
        value.writeJson(out);
    }
};

namespace json_detail {
QString typeName(const QJsonValue& json);
[[noreturn]] void wrongType(const QJsonValue& json, const QString& path, const char* expected);
QString indexPath(const QString& path, qsizetype index);
QString keyPath(const QString& path, QStringView key);
// `child` is a path relative to `parent`: "", "name", "[3]" or "[3].name".
QString joinPath(const QString& parent, const QString& child);

// Decodes a member or element. Its path is only spelled out when decoding fails: building a
// path text for every field read costs more than the rest of decoding a large answer.
template <class T, class Where> T decodeChild(const QJsonValue& json, Where&& where);
} // namespace json_detail

template <> struct JsonCoding<QString> {
    static QString decode(const QJsonValue& json, const QString& path)
    {
        if (!json.isString())
            json_detail::wrongType(json, path, "a string");
        return json.toString();
    }
    static QJsonValue encode(const QString& value) { return value; }
    static void write(QByteArray& out, const QString& value) { json_write::appendString(out, value); }
};

template <> struct JsonCoding<bool> {
    static bool decode(const QJsonValue& json, const QString& path)
    {
        if (!json.isBool())
            json_detail::wrongType(json, path, "a boolean");
        return json.toBool();
    }
    static QJsonValue encode(bool value) { return value; }
    static void write(QByteArray& out, bool value) { out += value ? "true" : "false"; }
};

template <> struct JsonCoding<double> {
    static double decode(const QJsonValue& json, const QString& path)
    {
        if (!json.isDouble())
            json_detail::wrongType(json, path, "a number");
        return json.toDouble();
    }
    static QJsonValue encode(double value) { return value; }
    static void write(QByteArray& out, double value) { json_write::appendNumber(out, value); }
};

// Integers refuse fractions and values outside the type's range.
template <std::integral I>
requires(!std::same_as<I, bool>) struct JsonCoding<I> {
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
    // Written digit for digit: beyond 2^53 a double would round, and the file would read back as
    // another number.
    static void write(QByteArray& out, I value)
    {
        if constexpr (std::is_signed_v<I>)
            out += QByteArray::number(static_cast<qint64>(value));
        else
            out += QByteArray::number(static_cast<quint64>(value));
    }
};

// Dates in local files: seconds since 1 January 2001.
template <> struct JsonCoding<QDateTime> {
    static QDateTime decode(const QJsonValue& json, const QString& path)
    {
        const double seconds = JsonCoding<double>::decode(json, path);
        const QDateTime date = dateFromReferenceSeconds(seconds);
        if (!date.isValid())
            throw DecodingError(path, QStringLiteral("date %1 is out of range").arg(seconds));
        return date;
    }
    static QJsonValue encode(const QDateTime& value) { return referenceSeconds(value); }
    static void write(QByteArray& out, const QDateTime& value)
    {
        json_write::appendNumber(out, referenceSeconds(value));
    }
};

template <> struct JsonCoding<QJsonValue> {
    static QJsonValue decode(const QJsonValue& json, const QString&) { return json; }
    static QJsonValue encode(const QJsonValue& value) { return value; }
};

// Writing straight to bytes. A type whose JsonCoding has `write(QByteArray&, const T&)` skips the
// QJsonValue tree, which costs far more than the bytes for a large store (the send log); the
// bytes are the same as `JSONEncoder::sorted(encodeJson(value))`. Other types go through the tree.
template <class T>
concept JsonDirectlyWritable = requires(QByteArray& out, const T& value)
{
    JsonCoding<T>::write(out, value);
};

template <class T> void appendJson(QByteArray& out, const T& value)
{
    if constexpr (JsonDirectlyWritable<T>)
        JsonCoding<T>::write(out, value);
    else
        out += JSONEncoder::sorted(JsonCoding<T>::encode(value));
}

template <class T> struct JsonCoding<QList<T>> {
    static QList<T> decode(const QJsonValue& json, const QString& path)
    {
        if (!json.isArray())
            json_detail::wrongType(json, path, "an array");
        const QJsonArray array = json.toArray();
        QList<T> result;
        result.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            result.append(json_detail::decodeChild<T>(array.at(i), [&] { return json_detail::indexPath(path, i); }));
        return result;
    }
    static QJsonValue encode(const QList<T>& values)
    {
        QJsonArray array;
        for (const T& value : values)
            array.append(JsonCoding<T>::encode(value));
        return array;
    }
    static void write(QByteArray& out, const QList<T>& values)
    {
        out += '[';
        const qsizetype start = out.size();
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                out += ',';
            appendJson(out, values.at(i));
            // Size the buffer once from the first elements instead of regrowing it all along.
            if (i == 15)
                out.reserve(start + (out.size() - start) / 16 * values.size() * 5 / 4);
        }
        out += ']';
    }
};

// A dictionary keyed by text is a JSON object.
template <class T> struct JsonCoding<QMap<QString, T>> {
    static QMap<QString, T> decode(const QJsonValue& json, const QString& path)
    {
        if (!json.isObject())
            json_detail::wrongType(json, path, "an object");
        const QJsonObject object = json.toObject();
        QMap<QString, T> result;
        for (auto it = object.begin(); it != object.end(); ++it)
            result.insert(it.key(),
                json_detail::decodeChild<T>(it.value(), [&] { return json_detail::keyPath(path, it.key()); }));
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

template <class T, class Where> T json_detail::decodeChild(const QJsonValue& json, Where&& where)
{
    try {
        return JsonCoding<T>::decode(json, QString());
    } catch (const DecodingError& error) {
        throw DecodingError(joinPath(where(), error.path()), error.problem());
    }
}

template <class T> T decodeJson(const QJsonValue& json, const QString& path = {})
{
    return JsonCoding<T>::decode(json, path);
}

template <class T> QJsonValue encodeJson(const T& value)
{
    return JsonCoding<T>::encode(value);
}

// The bytes the one writer gives for `value` (see appendJson). Throws EncodingError as it does.
template <class T> QByteArray encodeJsonBytes(const T& value)
{
    QByteArray out;
    appendJson(out, value);
    return out;
}

// Writes one object's members straight to bytes; the caller gives the keys in sorted order.
class JsonObjectBytes {
public:
    explicit JsonObjectBytes(QByteArray& out)
        : m_out(out)
    {
        m_out += '{';
    }
    ~JsonObjectBytes() { m_out += '}'; }
    JsonObjectBytes(const JsonObjectBytes&) = delete;
    JsonObjectBytes& operator=(const JsonObjectBytes&) = delete;

    template <class T> JsonObjectBytes& put(QStringView key, const T& value)
    {
        if (!m_first)
            m_out += ',';
        m_first = false;
        json_write::appendString(m_out, key);
        m_out += ':';
        appendJson(m_out, value);
        return *this;
    }

    template <class T> JsonObjectBytes& put(QStringView key, const std::optional<T>& value)
    {
        if (value)
            put(key, *value);
        return *this;
    }

private:
    QByteArray& m_out;
    bool m_first = true;
};

// Parses bytes holding one JSON document of any kind (a bare scalar included). Throws
// DecodingError with the parser's message when the bytes are not JSON.
QJsonValue parseJsonBytes(const QByteArray& bytes);

// Reads the members of one JSON object strictly.
class JsonReader {
public:
    // Throws DecodingError when `json` is not an object.
    explicit JsonReader(const QJsonValue& json, QString path = {});

    // Required: missing or null throws.
    template <class T> T get(QStringView key) const
    {
        const QJsonValue value = member(key);
        if (value.isUndefined())
            throw DecodingError(json_detail::keyPath(m_path, key), QStringLiteral("required key is missing"));
        if (value.isNull())
            throw DecodingError(json_detail::keyPath(m_path, key), QStringLiteral("required value is null"));
        return json_detail::decodeChild<T>(value, [&] { return json_detail::keyPath(m_path, key); });
    }

    // Optional: missing or null gives nullopt; any other value must decode.
    template <class T> std::optional<T> optional(QStringView key) const
    {
        const QJsonValue value = member(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return json_detail::decodeChild<T>(value, [&] { return json_detail::keyPath(m_path, key); });
    }

    bool has(QStringView key) const;
    const QJsonObject& object() const { return m_object; }
    const QString& path() const { return m_path; }

private:
    // The member under `key`, or an undefined value. Looked up in `m_members`: Qt's own lookup
    // converts stored keys on every probe, which dominated decoding large answers.
    QJsonValue member(QStringView key) const;

    QJsonObject m_object;
    std::vector<std::pair<QString, QJsonValue>> m_members; // sorted by key
    QString m_path;
};

// Writes the members of one JSON object; optionals without a value are left out.
class JsonWriter {
public:
    template <class T> JsonWriter& put(const QString& key, const T& value)
    {
        m_object.insert(key, JsonCoding<T>::encode(value));
        return *this;
    }

    template <class T> JsonWriter& put(const QString& key, const std::optional<T>& value)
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
