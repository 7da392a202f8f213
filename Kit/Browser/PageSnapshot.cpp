#include "Browser/PageSnapshot.h"

#include <QHashFunctions>

namespace corvane {

namespace {

// The presence marker goes in first so that an absent name and an empty one hash apart.
size_t hashOptional(const std::optional<QString>& text, size_t seed)
{
    seed = qHashMulti(seed, text.has_value());
    return text ? qHashMulti(seed, *text) : seed;
}

} // namespace

size_t qHash(const PageRef& ref, size_t seed)
{
    seed = qHashMulti(seed, ref.ref, ref.role);
    seed = hashOptional(ref.name, seed);
    seed = hashOptional(ref.value, seed);
    seed = qHashMulti(seed, ref.actions.size());
    for (const QString& action : ref.actions)
        seed = qHashMulti(seed, action);
    return qHashMulti(seed, ref.disabled, ref.richText);
}

QList<PageRef> refsAfter(const std::optional<PageRef>& ref, const PageSnapshot& snapshot)
{
    if (!ref)
        return snapshot.refs;
    for (qsizetype i = 0; i < snapshot.refs.size(); ++i) {
        if (snapshot.refs.at(i).ref == ref->ref)
            return snapshot.refs.mid(i + 1);
    }
    return snapshot.refs;
}

} // namespace corvane
