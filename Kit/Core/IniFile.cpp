#include "Core/IniFile.h"

#include <QDataStream>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QStringEncoder>

namespace corvane {

namespace {

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

QByteArray upperHex(uint value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0');
}

// Letters, digits and "_-." stay as they are, "/" becomes "\", and anything else is a "%XX" or
// "%UXXXX" escape of its UTF-16 unit.
void appendKey(QStringView key, QByteArray& out)
{
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'-' || u == u'.';
        if (u == u'/')
            out += '\\';
        else if (plain)
            out += char(u);
        else if (u <= 0xFF)
            out += '%' + upperHex(u, 2);
        else
            out += "%U" + upperHex(u, 4);
    }
}

// Text, numbers and truth values are written as their text; a leading "@" is doubled so that it
// is not read as one of the tagged forms that carry every other kind of value.
QString valueText(const QVariant& value)
{
    const auto tagged = [](const char* tag, const QByteArray& stream) {
        return QLatin1StringView(tag) + QString::fromLatin1(stream) + u')';
    };
    const auto streamed = [](const QVariant& v, QDataStream::Version version) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(version);
        out << v;
        return bytes;
    };
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return tagged("@ByteArray(", value.toByteArray());
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            return QStringLiteral("@String(") + text + u')';
        if (text.startsWith(u'@'))
            text.prepend(u'@');
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    case QMetaType::QDateTime:
        return tagged("@DateTime(", streamed(value, QDataStream::Qt_5_6));
    default:
        return tagged("@Variant(", streamed(value, QDataStream::Qt_4_0));
    }
}

// One value on its line. Control characters, quotes and backslashes are escaped; a value holding
// ";", "," or "=", or starting or ending with a space, is quoted. The tagged binary forms carry
// bytes, so their characters above ASCII are escaped as numbers rather than encoded as UTF-8.
void appendText(const QString& text, QByteArray& out)
{
    const bool binary
        = text.startsWith(u"@ByteArray(") || text.startsWith(u"@Variant(") || text.startsWith(u"@DateTime(");
    QStringEncoder utf8(QStringEncoder::Utf8);
    const qsizetype start = out.size();
    bool quote = false;
    // A "\x" escape runs on over hex digits, so the digits right after one are escaped too.
    bool afterNumber = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u';' || u == u',' || u == u'=')
            quote = true;
        if (afterNumber && isHexDigit(u)) {
            out += "\\x" + QByteArray::number(u, 16);
            continue;
        }
        afterNumber = false;
        switch (u) {
        case u'\0':
            out += "\\0";
            afterNumber = true;
            break;
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(u);
            break;
        default:
            if (u < 0x20 || (binary && u >= 0x7F)) {
                out += "\\x" + QByteArray::number(u, 16);
                afterNumber = true;
            } else if (binary) {
                out += char(u);
            } else {
                out += QByteArray(utf8(QStringView(&c, 1)));
            }
        }
    }
    if (quote || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void appendValue(const QVariant& value, QByteArray& out)
{
    const int type = value.metaType().id();
    // A list of one value would read back as that value alone, so only a list of strings is
    // written as a list when it has one element; other such lists take the tagged form.
    if (type != QMetaType::QStringList && !(type == QMetaType::QVariantList && value.toList().size() != 1)) {
        appendText(valueText(value), out);
        return;
    }
    const QVariantList items = value.toList();
    // An empty list reads back as an empty list from the invalid value.
    if (items.isEmpty()) {
        out += "@Invalid()";
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        appendText(valueText(items.at(i)), out);
    }
}

} // namespace

QMap<QString, QVariant> IniFile::read(const QString& path, bool* readWhole)
{
    const QSettings settings(path, QSettings::IniFormat);
    QMap<QString, QVariant> values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    if (readWhole)
        *readWhole = settings.status() != QSettings::FormatError;
    return values;
}

QByteArray IniFile::bytes(const QMap<QString, QVariant>& values)
{
    // Sections in the order of their names, "[General]" (the keys without a group) first; in
    // each, the keys in the order of their names.
    QMap<QString, QList<std::pair<QString, QVariant>>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        sections[section].append({ slash < 0 ? it.key() : it.key().mid(slash + 1), it.value() });
    }
    QByteArray out;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (!out.isEmpty())
            out += '\n';
        QByteArray name;
        appendKey(section.key(), name);
        if (name.isEmpty())
            out += "[General]";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            out += "[%General]"; // "[General]" is the section of the keys without a group
        else
            out += '[' + name + ']';
        out += '\n';
        for (const auto& [key, value] : section.value()) {
            appendKey(key, out);
            out += '=';
            appendValue(value, out);
            out += '\n';
        }
    }
    return out;
}

} // namespace corvane
