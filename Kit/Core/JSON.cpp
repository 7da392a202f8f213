/*
 * Builds a tree of JSON values from bytes, writes such a tree back as compact text, and reads
 * scalars leniently across kinds. Parsing first tries a one-pass reader on the raw bytes; if that
 * gives up, the same bytes are read again from the start through Qt's JSON types and copied into
 * the tree. Writing walks the tree recursively and appends to one shared buffer. Lookups and
 * conversions answer a wrong kind or a missing part with nullptr, nullopt or a shared empty value,
 * so callers can chain them without testing the kind first.
 */
#include "Core/JSON.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace corvane {

namespace {

// A double holds 2^63 exactly but not 2^63 - 1, so range tests exclude this value at the top and
// include its negative at the bottom.
constexpr double int64Limit = 9223372036854775808.0; // 2^63

// Cuts toward zero: 2.9 gives 2 and -2.9 gives -2. NaN, infinities and values outside qint64 give
// nullopt.
std::optional<qint64> truncatedInteger(double x)
{
    if (!std::isfinite(x))
        return std::nullopt;
    const double t = std::trunc(x);
    // Must come before the cast, since converting an out-of-range double to an integer is
    // undefined behaviour.
    if (t < -int64Limit || t >= int64Limit)
        return std::nullopt;
    return static_cast<qint64>(t);
}

// Digits with an optional sign, fraction and exponent, and nothing else: no blanks, no digit
// grouping ("1,234" is not 1234), no words such as "inf", no hexadecimal. A magnitude beyond what
// a double holds does not read either.
std::optional<double> parseNumber(const QString& text)
{
    // Built once, on the first call. "5." and ".5" match, but a lone "." does not, because one
    // side of the point needs a digit.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // Loses nothing: the pattern let only ASCII characters through.
    QByteArray ascii = text.toLatin1();
    // The reader below takes a minus sign but no plus.
    if (ascii.startsWith('+'))
        ascii.remove(0, 1);
    double value = 0;
    // Ignores the locale, so the decimal point is a dot everywhere. "1e999" passes the pattern but
    // is reported here as out of range.
    const auto [end, problem] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    if (problem != std::errc() || end != ascii.constData() + ascii.size())
        return std::nullopt;
    return value;
}

// Whole numbers print without a fraction or exponent, so 3.0 gives "3" and minus zero gives "0".
// The words for NaN and infinity do not read back through `parseNumber`.
QString formatNumber(double x)
{
    if (std::isnan(x))
        return QStringLiteral("nan");
    if (std::isinf(x))
        return x < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // The range test guards the cast; a larger whole number such as 1e300 falls through to the
    // shortest floating-point form.
    if (x == std::round(x) && x >= -int64Limit && x < int64Limit)
        return QString::number(static_cast<qint64>(x));
    return QString::number(x, 'g', QLocale::FloatingPointShortest);
}

// A reader for the plain JSON most messages are made of: strings of printable ASCII without
// escapes, whole numbers of up to 15 digits, names that occur once per object, shallow nesting.
// On anything else, valid or not, it gives up and the full reader decides; where it does answer,
// the value is the one the full reader gives. It spares a small message the full reader's
// intermediate document.
class PlainJSONReader {
public:
    // Keeps bare pointers into `bytes`, which must outlive the reader and stay unchanged while it
    // reads.
    explicit PlainJSONReader(const QByteArray& bytes)
        : m_at(bytes.constData())
        , m_end(bytes.constData() + bytes.size())
    {
    }

    // Accepts one value with blanks around it; "1 2" is refused because the position is not at the
    // end. One reader serves one call, as the position is not reset.
    std::optional<JSON> read()
    {
        std::optional<JSON> value = readValue(0);
        skipSpace();
        if (m_at != m_end)
            return std::nullopt;
        return value;
    }

private:
    // Bounds the recursion. The outermost value is read at depth 0, so 32 nested containers are
    // accepted and the 33rd makes the reader give up.
    static constexpr int maxDepth = 32;
    static constexpr qsizetype maxDigits = 15; // every such number is exact in a double

    const char* m_at;
    const char* m_end;

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    // Blanks before `c` stay consumed even when `c` is not there, which is harmless because blanks
    // carry no meaning between tokens.
    bool take(char c)
    {
        skipSpace();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    // Does not look at what follows the word: "truex" passes here and fails in the caller, which
    // finds "x" where a comma, a bracket or the end must be.
    bool takeWord(std::string_view word)
    {
        if (m_end - m_at < qsizetype(word.size()) || std::memcmp(m_at, word.data(), word.size()) != 0)
            return false;
        m_at += word.size();
        return true;
    }

    // Chooses by the first character; `depth` counts the containers around this value. An
    // unexpected character lands in `readNumber`, which refuses it for having no digits.
    std::optional<JSON> readValue(int depth)
    {
        skipSpace();
        if (m_at == m_end)
            return std::nullopt;
        switch (*m_at) {
        case '{':
            return depth < maxDepth ? readObject(depth + 1) : std::nullopt;
        case '[':
            return depth < maxDepth ? readArray(depth + 1) : std::nullopt;
        case '"':
            if (std::optional<QString> text = readString())
                return JSON(std::move(*text));
            return std::nullopt;
        case 't':
            return takeWord("true") ? std::optional<JSON>(JSON(true)) : std::nullopt;
        case 'f':
            return takeWord("false") ? std::optional<JSON>(JSON(false)) : std::nullopt;
        case 'n':
            return takeWord("null") ? std::optional<JSON>(JSON()) : std::nullopt;
        default:
            return readNumber();
        }
    }

    // Expects the position on the opening quote and leaves it just past the closing one. An
    // unclosed string gives nullopt.
    std::optional<QString> readString()
    {
        const char* const start = ++m_at;
        while (m_at != m_end && *m_at != '"') {
            const auto c = static_cast<unsigned char>(*m_at);
            // With only printable ASCII let through, each byte is one character, which makes the
            // Latin-1 conversion below correct.
            if (c < 0x20 || c > 0x7e || c == '\\')
                return std::nullopt;
            ++m_at;
        }
        if (m_at == m_end)
            return std::nullopt;
        QString text = QString::fromLatin1(start, m_at - start);
        ++m_at;
        return text;
    }

    std::optional<JSON> readNumber()
    {
        const bool negative = *m_at == '-';
        if (negative)
            ++m_at;
        const char* const digits = m_at;
        qint64 value = 0;
        // Stopping at 15 digits also keeps `value` far from overflow. For "-120," it goes 1, 12,
        // 120 and stops at the comma, and the result is -120.
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9' && m_at - digits < maxDigits)
            value = value * 10 + (*m_at++ - '0');
        const qsizetype count = m_at - digits;
        // Fractions, exponents, long numbers, leading zeros and minus zero go to the full reader.
        if (count == 0 || (digits[0] == '0' && count > 1) || (negative && value == 0))
            return std::nullopt;
        // A sixteenth digit is still unread here, so a long number is refused rather than split in
        // two.
        if (m_at != m_end && ((*m_at >= '0' && *m_at <= '9') || *m_at == '.' || *m_at == 'e' || *m_at == 'E'))
            return std::nullopt;
        return JSON(double(negative ? -value : value));
    }

    // `depth` already includes this array. In "[1,]" the comma asks for another value, `readValue`
    // meets "]" and the whole read gives up.
    std::optional<JSON> readArray(int depth)
    {
        ++m_at;
        JSON::Array array;
        if (take(']'))
            return JSON(std::move(array));
        do {
            std::optional<JSON> element = readValue(depth);
            if (!element)
                return std::nullopt;
            array.push_back(std::move(*element));
        } while (take(','));
        if (!take(']'))
            return std::nullopt;
        return JSON(std::move(array));
    }

    std::optional<JSON> readObject(int depth)
    {
        ++m_at;
        JSON::Object object;
        if (take('}'))
            return JSON(std::move(object));
        do {
            skipSpace();
            // Also refuses a trailing comma, as in `{"a":1,}`.
            if (m_at == m_end || *m_at != '"')
                return std::nullopt;
            std::optional<QString> name = readString();
            if (!name || !take(':'))
                return std::nullopt;
            std::optional<JSON> value = readValue(depth);
            // Which of two members of one name wins is the full reader's to say.
            if (!value || !object.try_emplace(std::move(*name), std::move(*value)).second)
                return std::nullopt;
        } while (take(','));
        if (!take('}'))
            return std::nullopt;
        return JSON(std::move(object));
    }
};

} // namespace

JSON JSON::parse(const QByteArray& bytes)
{
    // An empty optional means "gave up", not "null": the text `null` yields a filled optional
    // holding a null value and is answered here.
    if (std::optional<JSON> plain = PlainJSONReader(bytes).read())
        return std::move(*plain);
    return fromQJson(parseJsonBytes(bytes));
}

// Copies the whole tree recursively. Undefined has no kind of its own here and becomes null, like
// a real null.
JSON JSON::fromQJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return JSON(value.toBool());
    case QJsonValue::Double:
        return JSON(value.toDouble());
    case QJsonValue::String:
        return JSON(value.toString());
    case QJsonValue::Array: {
        const QJsonArray source = value.toArray();
        Array array;
        array.reserve(source.size());
        for (const QJsonValue& element : source)
            array.push_back(fromQJson(element));
        return JSON(std::move(array));
    }
    case QJsonValue::Object: {
        const QJsonObject source = value.toObject();
        Object object;
        // The end hint only saves search time when keys arrive in order; a wrong hint still
        // inserts at the right place.
        for (auto it = source.begin(); it != source.end(); ++it)
            object.emplace_hint(object.end(), it.key(), fromQJson(it.value()));
        return JSON(std::move(object));
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return JSON();
}

QJsonValue JSON::toQJson() const
{
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(m_value);
    case Kind::Number:
        return std::get<double>(m_value);
    case Kind::String:
        return std::get<QString>(m_value);
    case Kind::Array: {
        QJsonArray array;
        for (const JSON& element : std::get<Array>(m_value))
            array.append(element.toQJson());
        return array;
    }
    case Kind::Object: {
        QJsonObject object;
        for (const auto& [key, member] : std::get<Object>(m_value))
            object.insert(key, member.toQJson());
        return object;
    }
    case Kind::Null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

// Appends without clearing `out`, so nested values share one buffer. If an exception is thrown
// midway, the text appended so far remains in it.
void JSON::write(QByteArray& out) const
{
    switch (kind()) {
    case Kind::Bool:
        out += std::get<bool>(m_value) ? "true" : "false";
        return;
    case Kind::Number:
        json_write::appendNumber(out, std::get<double>(m_value));
        return;
    case Kind::String:
        json_write::appendString(out, std::get<QString>(m_value));
        return;
    case Kind::Array: {
        out += '[';
        bool first = true;
        for (const JSON& element : std::get<Array>(m_value)) {
            if (!first)
                out += ',';
            first = false;
            element.write(out);
        }
        out += ']';
        return;
    }
    case Kind::Object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : std::get<Object>(m_value)) {
            if (!first)
                out += ',';
            first = false;
            json_write::appendString(out, key);
            out += ':';
            member.write(out);
        }
        out += '}';
        return;
    }
    case Kind::Null:
        out += "null";
        return;
    }
}

QByteArray JSON::data() const
{
    QByteArray out;
    write(out);
    return out;
}

// Gives "?" for a value whose text cannot be encoded, where `data` lets the exception through.
QString JSON::description() const
{
    try {
        return QString::fromUtf8(data());
    } catch (const EncodingError&) {
        return QStringLiteral("?");
    }
}

// nullptr means not an object or no such key; a member that is present but null gives a pointer to
// a null value. The pointer refers into this object and must not outlive it.
const JSON* JSON::member(QStringView key) const
{
    const Object* object = objectValue();
    if (!object)
        return nullptr;
    const auto it = object->find(key.toString());
    return it == object->end() ? nullptr : &it->second;
}

const JSON* JSON::element(qsizetype index) const
{
    const Array* array = arrayValue();
    // The negative test comes before the cast to size_t, which would turn -1 into a huge index.
    if (!array || index < 0 || index >= static_cast<qsizetype>(array->size()))
        return nullptr;
    return &(*array)[static_cast<size_t>(index)];
}

// Any other kind yields a shared empty array, so callers can loop without checking.
const JSON::Array& JSON::elements() const
{
    static const Array none;
    const Array* array = arrayValue();
    return array ? *array : none;
}

// Missing keys and non-objects give a shared null, so lookups can be chained. Use `member` to tell
// a missing key from a null one.
const JSON& JSON::operator[](QStringView key) const
{
    static const JSON absent;
    const JSON* found = member(key);
    return found ? *found : absent;
}

std::optional<QString> JSON::string() const
{
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(m_value) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Number:
        return formatNumber(std::get<double>(m_value));
    case Kind::String:
        return std::get<QString>(m_value);
    default:
        return std::nullopt;
    }
}

// Text goes through a double, so "2.9" gives 2, and integers beyond 2^53 may round:
// "9007199254740993" gives 9007199254740992.
std::optional<qint64> JSON::integer() const
{
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(m_value) ? 1 : 0;
    case Kind::Number:
        return truncatedInteger(std::get<double>(m_value));
    case Kind::String: {
        const auto parsed = parseNumber(std::get<QString>(m_value));
        return parsed ? truncatedInteger(*parsed) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> JSON::number() const
{
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(m_value) ? 1.0 : 0.0;
    case Kind::Number:
        return std::get<double>(m_value);
    case Kind::String:
        return parseNumber(std::get<QString>(m_value));
    default:
        return std::nullopt;
    }
}

// Text other than these three words is false, not nullopt. So the text "2" is false while the
// number 2 is true.
std::optional<bool> JSON::boolean() const
{
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(m_value);
    case Kind::Number:
        return std::get<double>(m_value) != 0.0;
    case Kind::String: {
        const QString lower = std::get<QString>(m_value).toLower();
        return lower == u"true" || lower == u"1" || lower == u"yes";
    }
    default:
        return std::nullopt;
    }
}

// Anything but an object, a filled array included, is discarded and replaced by an empty object
// first. An existing key gets the new value.
void JSON::insert(const QString& key, JSON value)
{
    if (!objectValue())
        m_value = Object{};
    std::get<Object>(m_value).insert_or_assign(key, std::move(value));
}

// Kinds are never converted, so the number 1 differs from the text "1". NaN is unequal to itself,
// and so is a container's copy holding one. Containers compare their values through this same
// operator.
bool operator==(const JSON& a, const JSON& b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case JSON::Kind::Bool:
        return std::get<bool>(a.m_value) == std::get<bool>(b.m_value);
    case JSON::Kind::Number:
        return std::get<double>(a.m_value) == std::get<double>(b.m_value);
    case JSON::Kind::String: {
        const QString& x = std::get<QString>(a.m_value);
        const QString& y = std::get<QString>(b.m_value);
        // Canonically equivalent texts are equal.
        return x == y || x.normalized(QString::NormalizationForm_D) == y.normalized(QString::NormalizationForm_D);
    }
    case JSON::Kind::Array:
        return std::get<JSON::Array>(a.m_value) == std::get<JSON::Array>(b.m_value);
    case JSON::Kind::Object:
        return std::get<JSON::Object>(a.m_value) == std::get<JSON::Object>(b.m_value);
    case JSON::Kind::Null:
        return true;
    }
    return false;
}

} // namespace corvane
