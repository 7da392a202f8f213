/*
 * Composes the sentences shown to the user when a browser or its profile folder cannot be used.
 * The functions keep no state and insert names and paths exactly as given, so callers pass them
 * ready for display. They are inline so that several sources can include the header.
 */
#pragma once

#include <QString>

// What the desktop stand-ins tell the user when the desktop does not do what was asked.
namespace corvane::PlatformTexts {

inline QString browserNotOnPath(const QString& name, const QString& program)
{
    return QStringLiteral("Corvane couldn't find ") + name + QStringLiteral(" to start it: there is no program ")
        + program + QStringLiteral(" on this computer.");
}

inline QString profileFolderNotMade(const QString& path)
{
    return QStringLiteral("Couldn't make the browser profile folder ") + path
        + QStringLiteral(". Check that your home folder has room and can be written to.");
}

inline QString profileFolderNotPrivate(const QString& path)
{
    return QStringLiteral("Couldn't make the browser profile folder ") + path
        + QStringLiteral(" private to you, so Corvane didn't start the browser on it. It holds your sign-ins to the "
                         "sites.");
}

// Silence does not prove that the start failed, so the wording says "may not" and offers a retry
// before quitting.
inline QString browserDidNotAnswer(const QString& name)
{
    return name
        + QStringLiteral(" didn't answer for Corvane, so it may not have started. Try again; if it still doesn't, "
                         "quit ")
        + name + QStringLiteral(" first.");
}

inline QString browserDidNotStart(const QString& name, const QString& program)
{
    return name + QStringLiteral(" didn't start (") + program + QStringLiteral(").");
}

} // namespace corvane::PlatformTexts
