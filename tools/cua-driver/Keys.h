#pragma once

#include <QString>
#include <optional>

namespace corvane::cua {

// A key as the DevTools Input domain takes it.
struct Key {
    QString key;
    QString code;
    int keyCode = 0;
    QString text; // what pressing it types, if anything
};

// DevTools modifier bits.
constexpr int altBit = 1;
constexpr int ctrlBit = 2;
constexpr int metaBit = 4;
constexpr int shiftBit = 8;

// The key a tool names ("return", "esc", "f5", "a", "7"...), or nothing for a name we don't know.
std::optional<Key> keyNamed(const QString& name);

// The modifier bit of a modifier's name ("cmd", "ctrl", "alt", "shift", "meta"...).
std::optional<int> modifierBit(const QString& name);

} // namespace corvane::cua
