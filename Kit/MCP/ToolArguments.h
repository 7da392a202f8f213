#pragma once

#include "Core/JSON.h"

#include <QString>
#include <optional>

// How a tool call's arguments are held against the tool's input schema before anything runs. A
// call whose arguments do not fit is refused whole, with a text that names the argument: read as
// left out, a misspelt or misshapen argument could make a tool do more than was asked (send
// every approved reply, search everywhere), or store a value nobody meant (a number as a reply).
// The settings tool is held to an object of arguments only: it leaves out what it cannot read.
namespace corvane::ToolArguments {

// A whole number given as a JSON number or as a numeric text (5, 5.0 and "5" alike); none for a
// fraction, a boolean, any other text, or a value beyond 64 bits.
std::optional<qint64> wholeNumber(const JSON& value);

// A yes or no: true or false, a number (anything but 0 is yes), or one of the texts "true",
// "yes", "1", "false", "no", "0" in any letter case; none for anything else.
std::optional<bool> flag(const JSON& value);

// Why the catalogue tool `tool` cannot run with `arguments`, or none when they fit its schema:
// an object of arguments the tool has, each of its schema's type (for the settings tool, any
// object). An argument given as null counts as left out. Whether a required argument is there, and what a value means
// (an id that names nothing, a text too long for its site), is the tool's own to say.
std::optional<QString> refusal(const QString& tool, const JSON& arguments);

} // namespace corvane::ToolArguments
