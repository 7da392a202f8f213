#pragma once

#include <concepts>
#include <utility>

namespace corvane::state_detail {

// Stores `value` and says whether anyone must be told: a value equal to the stored one changes
// nothing and tells no one; a type that cannot compare always tells.
template <class T> bool assign(T& field, const T& value)
{
    if constexpr (std::equality_comparable<T>) {
        if (field == value)
            return false;
    }
    field = value;
    return true;
}

} // namespace corvane::state_detail

// One observable field of a state object, declared once: a getter, a setter that emits
// `<name>Changed` only when the value changes, that signal, and the stored member with its initial
// value. moc expands the macro, so the signal is an ordinary one to connect to. A type with a comma
// needs an alias.
#define CORVANE_STATE(Type, name, setter, ...)                                                                         \
public:                                                                                                                \
    const Type& name() const                                                                                           \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void setter(const Type& value)                                                                                     \
    {                                                                                                                  \
        if (::corvane::state_detail::assign(m_##name, value))                                                          \
            Q_EMIT name##Changed();                                                                                    \
    }                                                                                                                  \
Q_SIGNALS:                                                                                                             \
    void name##Changed();                                                                                              \
                                                                                                                       \
private:                                                                                                               \
    Type m_##name = __VA_ARGS__;
