#pragma once

// Hashing of wire records field by field. Absent and present are told apart, so records that
// differ only in which field is missing hash differently, and a zero of either sign hashes the
// same, as equality treats them.

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace corvane::record_hash {

// Qt's own overloads for texts and numbers stay visible beside the records' ones found by ADL.
using ::qHash;

inline size_t combine(size_t seed, size_t value)
{
    return seed ^ (value + 0x9e3779b9 + (seed << 6) + (seed >> 2));
}

template <class T> size_t field(size_t seed, const T& value);

inline size_t field(size_t seed, double value)
{
    return combine(seed, qHash(value == 0.0 ? 0.0 : value));
}

template <class T> size_t field(size_t seed, const std::optional<T>& value)
{
    if (!value)
        return combine(seed, 0x5a);
    return field(combine(seed, 0xa5), *value);
}

template <class T> size_t field(size_t seed, const QList<T>& values)
{
    seed = combine(seed, qHash(values.size()));
    for (const T& value : values)
        seed = field(seed, value);
    return seed;
}

template <class T> size_t field(size_t seed, const QMap<QString, T>& values)
{
    seed = combine(seed, qHash(values.size()));
    for (auto it = values.begin(); it != values.end(); ++it)
        seed = field(field(seed, it.key()), it.value());
    return seed;
}

template <class T> size_t field(size_t seed, const T& value)
{
    return combine(seed, qHash(value));
}

template <class... Fields> size_t fields(size_t seed, const Fields&... values)
{
    ((seed = field(seed, values)), ...);
    return seed;
}

} // namespace corvane::record_hash
