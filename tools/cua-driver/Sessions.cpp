/*
 * Keeps the set of open session ids: start() adds one, end() takes it out, and check() throws a
 * Refusal for an id that isn't in it.
 */
#include "Sessions.h"

#include "Refusal.h"

namespace corvane::cua {

// Starting an open session again changes nothing, as a set holds an id once, and a single end()
// closes it. Since this is a coroutine, the Refusal reaches the caller when the task is awaited.
QCoro::Task<ToolAnswer> Sessions::start(const JSON& args)
{
    const QString session = stringArg(args, QStringLiteral("session"));
    if (session.isEmpty())
        throw Refusal(QStringLiteral("bad_arguments"), QStringLiteral("start_session needs a session id."));
    m_open.insert(session);
    co_return ok(
        { { QStringLiteral("session"), session } }, QStringLiteral("Session ") + session + QStringLiteral(" started."));
}

// An unknown id is not an error here; the answer just says that nothing was ended.
QCoro::Task<ToolAnswer> Sessions::end(const JSON& args)
{
    const QString session = stringArg(args, QStringLiteral("session"));
    const bool ended = m_open.remove(session);
    co_return ok({ { QStringLiteral("session"), session }, { QStringLiteral("ended"), ended } },
        ended ? QStringLiteral("Session ended.") : QStringLiteral("No such session; nothing to end."));
}

void Sessions::check(const JSON& args) const
{
    const auto session = args[QStringLiteral("session")].string();
    if (session && !m_open.contains(*session))
        throw Refusal(QStringLiteral("unknown_session"),
            QStringLiteral("The session ") + *session + QStringLiteral(" isn't open; call start_session first."));
}

} // namespace corvane::cua
