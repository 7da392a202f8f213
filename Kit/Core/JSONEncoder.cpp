#include "Core/JSONEncoder.h"

#include "Core/Error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace corvane {

namespace {

constexpr qint64 referenceEpochMs = 978307200000; // 2001-01-01T00:00:00Z in Unix milliseconds

constexpr char hex[] = "0123456789abcdef";

// Text as UTF-8 with the characters JSON requires escaped.
void appendEscapedUtf8(QByteArray& out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    // Runs that need no escape are copied whole: appending byte by byte dominated the time of
    // writing a large store.
    const char* run = utf8.constData();
    const char* const end = run + utf8.size();
    for (const char* p = run; p < end; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
    out.append(run, end - run);
}

void appendValue(QByteArray& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QJsonValue::Double:
        // Qt keeps a 64-bit integer as it came, beyond what a double holds: it is written digit
        // for digit, so that it reads back as itself.
        if (const QVariant kept = value.toVariant(); kept.typeId() == QMetaType::LongLong)
            out += QByteArray::number(kept.toLongLong());
        else
            json_write::appendNumber(out, value.toDouble());
        return;
    case QJsonValue::String:
        json_write::appendString(out, value.toString());
        return;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue& element : value.toArray()) {
            if (!first)
                out += ',';
            first = false;
            appendValue(out, element);
        }
        out += ']';
        return;
    }
    case QJsonValue::Object: {
        // QJsonObject keeps its keys sorted, so iteration order is the written order.
        const QJsonObject object = value.toObject();
        out += '{';
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            json_write::appendString(out, it.key());
            out += ':';
            appendValue(out, it.value());
        }
        out += '}';
        return;
    }
    }
}

} // namespace

namespace json_write {

void appendString(QByteArray& out, QStringView text)
{
    // Plain ASCII, the bulk of every store, is copied straight in with its quotes, without a
    // UTF-8 conversion; anything else takes the general road below from where it starts.
    const qsizetype base = out.size();
    const qsizetype count = text.size();
    out.resize(base + count + 2);
    char* const dst = out.data() + base;
    dst[0] = '"';
    const char16_t* const src = text.utf16();
    qsizetype done = 0;
    for (; done < count; ++done) {
        const char16_t c = src[done];
        if (c >= 0x80 || c < 0x20 || c == u'"' || c == u'\\')
            break;
        dst[done + 1] = static_cast<char>(c);
    }
    if (done == count) {
        dst[count + 1] = '"';
        return;
    }
    out.resize(base + 1 + done);
    // A surrogate without its partner (the text read from "\ud800") has no UTF-8 form: it goes
    // out as the escape it came in as, so that writing a value back never changes it.
    const QStringView rest = text.sliced(done);
    qsizetype from = 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char16_t c = rest[i].unicode();
        if (!QChar::isSurrogate(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < rest.size() && QChar::isLowSurrogate(rest[i + 1].unicode())) {
            ++i;
            continue;
        }
        appendEscapedUtf8(out, rest.sliced(from, i - from));
        out += "\\u";
        for (const int shift : { 12, 8, 4, 0 })
            out += hex[(c >> shift) & 0xf];
        from = i + 1;
    }
    appendEscapedUtf8(out, rest.sliced(from));
    out += '"';
}

void appendNumber(QByteArray& out, double number)
{
    if (!std::isfinite(number))
        throw EncodingError(QStringLiteral("A number that is not finite cannot be written as JSON."));
    if (number == std::trunc(number) && std::fabs(number) < 1e15) {
        out += QByteArray::number(static_cast<qint64>(number));
        return;
    }
    out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
}

} // namespace json_write

namespace JSONEncoder {

QByteArray sorted(const QJsonValue& value)
{
    QByteArray out;
    appendValue(out, value);
    return out;
}

} // namespace JSONEncoder

double referenceSeconds(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // About 270 million years either way, well inside what a date can hold; beyond that, or not a
    // number at all, there is no date, rather than an overflowing sum.
    if (!std::isfinite(seconds) || std::abs(seconds) > 8.64e15)
        return {};
    return QDateTime::fromMSecsSinceEpoch(referenceEpochMs + std::llround(seconds * 1000.0), Qt::UTC);
}

} // namespace corvane
