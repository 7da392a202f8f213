/*
 * Holds a tool call's arguments against the tool's schema and words the refusal when they do not
 * fit. refusal() takes the given arguments one after another and returns at the first that is
 * unknown or misfits; valueRefusal picks the test by the schema's type, and countRefusal adds the
 * lower bounds kept in a table per tool and argument. wholeNumber and flag are the readers behind
 * those tests, and are public so that other code can read a value by the same rules. An empty
 * result means nothing was found to refuse.
 */
#include "MCP/ToolArguments.h"

#include "MCP/LocalMCPServer.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace corvane::ToolArguments {

namespace {

// A double holds 2^63 exactly but not the largest qint64, 2^63 - 1, so the upper bound has to be
// tested with >= against this value. The lower bound, -2^63, is itself a valid qint64 and is
// allowed.
constexpr double int64Limit = 9223372036854775808.0; // 2^63

const QString nothingDone = QStringLiteral(" Nothing was done.");

// Whole-number arguments with a least value, and what leaving them out does. A `max` of
// send_approved given as null is refused too: left out, it sends every approved reply.
struct Count {
    QStringView tool;
    QStringView argument;
    qint64 least;
    QStringView ending;
    bool nullRefused;
};
constexpr Count counts[]{
    { u"send_approved", u"max", 1, u"; leave it out to send every approved reply. Nothing was sent.", true },
    { u"list_leads", u"limit", 0, u". Nothing was listed.", false },
    { u"list_sent", u"days", 0, u". Nothing was listed.", false },
};

// Null means the argument has no entry: any whole number then passes, negative ones too, and a
// refusal gets the general ending.
const Count* countOf(const QString& tool, const QString& argument)
{
    for (const Count& count : counts)
        if (count.tool == tool && count.argument == argument)
            return &count;
    return nullptr;
}

// The settings tool reads each argument as far as it can and leaves out what it cannot (a cap
// in words, a name it does not know): held against the schema, one such value would keep every
// other setting of the call from changing. It says itself when a browser or a switch names nothing.
bool readsItsOwn(const QString& tool)
{
    return tool == u"update_settings";
}

// Ids may come as numbers: a lead whose id is 42 is asked for as 42 as often as "42".
bool isID(const QString& argument)
{
    return argument == u"id" || argument.endsWith(u"_id");
}

// Names the kind for the refusal of arguments that are not an object, so an object has no case of
// its own here.
QString kindOf(const JSON& value)
{
    switch (value.kind()) {
    case JSON::Kind::Array:
        return QStringLiteral("a list");
    case JSON::Kind::String:
        return QStringLiteral("a text");
    case JSON::Kind::Number:
        return QStringLiteral("a number");
    case JSON::Kind::Bool:
        return QStringLiteral("true or false");
    default:
        return QStringLiteral("null");
    }
}

std::optional<QString> countRefusal(const QString& tool, const QString& argument, const JSON& value)
{
    const Count* count = countOf(tool, argument);
    const std::optional<qint64> number = wholeNumber(value);
    // With an entry the bound is inclusive: a `limit` of 0 passes for list_leads, while -1 gives
    // "limit must be a whole number of 0 or more. Nothing was listed."
    if (number && (!count || *number >= count->least))
        return std::nullopt;
    const QString ending = count ? count->ending.toString() : QStringLiteral(".") + nothingDone;
    // Booleans are kept away from number(), so that true is answered as not being a whole number
    // and can never be called out of range.
    const std::optional<double> given = value.kind() == JSON::Kind::Bool ? std::nullopt : value.number();
    // A finite value without a fraction that wholeNumber still turned down failed on size alone:
    // 1e19 lies above 2^63, about 9.22e18. Telling the caller it must be a whole number would
    // mislead, since it is one.
    if (!number && given && std::isfinite(*given) && std::floor(*given) == *given)
        return argument + QStringLiteral(" is out of range") + ending;
    if (!count)
        return argument + QStringLiteral(" must be a whole number") + ending;
    return argument + QStringLiteral(" must be a whole number of ") + QString::number(count->least)
        + QStringLiteral(" or more") + ending;
}

// Why the value does not fit its property's schema, or none.
std::optional<QString> valueRefusal(const QString& tool, const QString& argument, const JSON& value, const JSON& schema)
{
    const QString type = schema[u"type"].string().value_or(QString());
    if (type == u"integer")
        return countRefusal(tool, argument, value);
    if (type == u"string") {
        // The exception for ids goes through wholeNumber, so 42 is accepted as an id but 42.5 is
        // not. Other string arguments refuse numbers.
        if (value.kind() == JSON::Kind::String || (isID(argument) && wholeNumber(value)))
            return std::nullopt;
        return argument + QStringLiteral(" must be a string.") + nothingDone;
    }
    if (type == u"boolean") {
        // Asks whether the value can be read as a yes or no, not which it is; a readable false
        // passes as well.
        if (flag(value))
            return std::nullopt;
        return argument + QStringLiteral(" must be true or false.") + nothingDone;
    }
    if (type == u"array") {
        const JSON::Array* elements = value.arrayValue();
        // The pointer is tested first because it is null for a value that is not a list. An empty
        // list passes, as all_of holds for no elements.
        const bool texts = elements
            && std::ranges::all_of(*elements, [](const JSON& element) { return element.kind() == JSON::Kind::String; });
        if (texts)
            return std::nullopt;
        return argument + QStringLiteral(" must be a list of strings.") + nothingDone;
    }
    // Any type other than the four above is let through without a check, so a new schema type
    // needs its own branch to be enforced.
    return std::nullopt;
}

QString unknownArgument(const QString& tool, const QString& argument, const JSON::Object& properties)
{
    if (properties.empty())
        return tool + QStringLiteral(" takes no arguments.") + nothingDone;
    QStringList names;
    for (const auto& [name, schema] : properties)
        names.append(name);
    return tool + QStringLiteral(" has no argument \"") + argument + QStringLiteral("\"; its arguments are ")
        + names.join(QStringLiteral(", ")) + u'.' + nothingDone;
}

} // namespace

std::optional<qint64> wholeNumber(const JSON& value)
{
    // The kind is tested before number() is asked, so a boolean or null can never turn into a
    // count.
    if (value.kind() != JSON::Kind::Number && value.kind() != JSON::Kind::String)
        return std::nullopt;
    const std::optional<double> number = value.number();
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number)
        return std::nullopt;
    if (*number < -int64Limit || *number >= int64Limit)
        return std::nullopt;
    // Converting a double outside the qint64 range is undefined behaviour in C++, so the range
    // test has to stay ahead of this cast.
    return qint64(*number);
}

std::optional<bool> flag(const JSON& value)
{
    switch (value.kind()) {
    case JSON::Kind::Bool:
    case JSON::Kind::Number:
        return value.boolean();
    case JSON::Kind::String: {
        // Letter case is ignored but spaces are not: "YES" reads as true, " yes" as none.
        const QString word = value.string()->toLower();
        if (word == u"true" || word == u"yes" || word == u"1")
            return true;
        if (word == u"false" || word == u"no" || word == u"0")
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> refusal(const QString& tool, const JSON& arguments)
{
    const JSON* schema = LocalMCPServer::catalogueTool(tool);
    // A tool the catalogue does not know is not refused here, and null arguments count as a call
    // without any.
    if (!schema || arguments.isNull())
        return std::nullopt;
    const JSON::Object* given = arguments.objectValue();
    if (!given)
        return QStringLiteral("The arguments of ") + tool + QStringLiteral(" must be an object of named values, not ")
            + kindOf(arguments) + u'.' + nothingDone;
    // Placed after the object test on purpose: the settings tool skips the checks per argument but
    // is still refused a list or a text.
    if (readsItsOwn(tool))
        return std::nullopt;
    // Stands in when the schema lists no properties, so that `properties` can be a reference
    // either way. Any argument given to such a tool is then unknown.
    static const JSON::Object none;
    const JSON::Object* listed = (*schema)[u"inputSchema"][u"properties"].objectValue();
    const JSON::Object& properties = listed ? *listed : none;
    for (const auto& [argument, value] : *given) {
        // The name is looked up before null is considered, so a misspelt argument is refused even
        // when its value is null.
        const auto found = properties.find(argument);
        if (found == properties.end())
            return unknownArgument(tool, argument, properties);
        const Count* count = countOf(tool, argument);
        // Where null is refused, the value goes on to valueRefusal, which turns it down as no
        // whole number if the schema's type is integer.
        if (value.isNull() && !(count && count->nullRefused))
            continue;
        if (std::optional<QString> why = valueRefusal(tool, argument, value, found->second))
            return why;
    }
    return std::nullopt;
}

} // namespace corvane::ToolArguments
