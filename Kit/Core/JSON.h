#pragma once

#include "Core/JSONCoding.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <concepts>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

// A free-form JSON value: tool arguments and results, driver messages, telemetry properties,
// request bodies built on the spot. Every number is a double. The typed readings are forgiving
// the way tool arguments need ("5" and 5 both read as the integer 5).
class JSON {
public:
    using Array = std::vector<JSON>;
    using Object = std::map<QString, JSON>;
    enum class Kind { Bool, Number, String, Array, Object, Null };

    JSON() = default; // null
    JSON(std::nullptr_t) { }
    JSON(bool value)
        : m_value(value)
    {
    }
    template <std::integral I>
    requires(!std::same_as<I, bool>) JSON(I value)
        : m_value(static_cast<double>(value))
    {
    }
    JSON(double value)
        : m_value(value)
    {
    }
    JSON(const char* value)
        : m_value(QString::fromUtf8(value))
    {
    }
    JSON(QString value)
        : m_value(std::move(value))
    {
    }
    JSON(Array value)
        : m_value(std::move(value))
    {
    }
    JSON(Object value)
        : m_value(std::move(value))
    {
    }

    static JSON array(std::initializer_list<JSON> elements) { return JSON(Array(elements)); }
    static JSON object(std::initializer_list<std::pair<const QString, JSON>> members) { return JSON(Object(members)); }

    // Throws DecodingError ("not JSON") when the bytes are not JSON; any value may stand at the top.
    static JSON parse(const QByteArray& bytes);
    static JSON fromQJson(const QJsonValue& value);
    QJsonValue toQJson() const;

    // The value in the system's one JSON style; throws EncodingError on a number that is not finite.
    QByteArray data() const;
    // The same text, or "?" when the value cannot be written.
    QString description() const;

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // The member or element, or nullptr when this is not an object/array or it is absent.
    const JSON* member(QStringView key) const;
    const JSON* element(qsizetype index) const;
    // The elements of an array; none for any other value, so a list the peer left out or sent in
    // another shape reads as empty.
    const Array& elements() const;
    // Convenience for reading arguments: an absent member reads as null.
    const JSON& operator[](QStringView key) const;

    const Array* arrayValue() const { return std::get_if<Array>(&m_value); }
    const Object* objectValue() const { return std::get_if<Object>(&m_value); }
    Array* arrayValue() { return std::get_if<Array>(&m_value); }
    Object* objectValue() { return std::get_if<Object>(&m_value); }

    std::optional<QString> string() const;
    std::optional<qint64> integer() const;
    std::optional<double> number() const;
    std::optional<bool> boolean() const;

    // Sets a member, turning a non-object into an empty object first.
    void insert(const QString& key, JSON value);

    friend bool operator==(const JSON& a, const JSON& b);

private:
    std::variant<bool, double, QString, Array, Object, std::monostate> m_value{ std::monostate{} };

    void write(QByteArray& out) const;
};

template <> struct JsonCoding<JSON> {
    static JSON decode(const QJsonValue& json, const QString&) { return JSON::fromQJson(json); }
    static QJsonValue encode(const JSON& value) { return value.toQJson(); }
};

} // namespace corvane
