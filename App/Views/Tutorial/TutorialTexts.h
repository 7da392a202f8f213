#pragma once

#include <QString>

// The words of the setup video: its dock, its player and its big sheet. Where the original words
// point at another desktop, the nearest true Linux wording stands here.
namespace corvane::TutorialTexts {

inline QString gettingStarted()
{
    return QStringLiteral("Getting started");
}
inline QString progress(int done, int total, const QString& title)
{
    return QString::number(done) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" lessons · ")
        + title;
}
inline QString showLessons()
{
    return QStringLiteral("Show the lessons");
}
inline QString makeSmaller()
{
    return QStringLiteral("Make it smaller");
}
inline QString watchBig()
{
    return QStringLiteral("Watch big");
}
inline QString closeDock()
{
    return QStringLiteral("Close. Help › Watch the Setup Video brings it back.");
}
inline QString play()
{
    return QStringLiteral("Play");
}
inline QString pause()
{
    return QStringLiteral("Pause");
}
inline QString speed()
{
    return QStringLiteral("Speed");
}
inline QString mute()
{
    return QStringLiteral("Mute");
}
inline QString unmute()
{
    return QStringLiteral("Unmute");
}
inline QString fullScreen()
{
    return QStringLiteral("Full Screen");
}
inline QString exitFullScreen()
{
    return QStringLiteral("Exit Full Screen");
}
inline QString position()
{
    return QStringLiteral("Position");
}
// Linux: the video plays through Qt Multimedia, loaded when the video is first shown; the
// distribution's package of it is what is missing when it does not load.
inline QString videoPlayerMissing()
{
    return QStringLiteral(
        "The video can't play on this computer: its video player (Qt Multimedia, the libqt6multimedia6 package) "
        "didn't load. Install it and open Corvane again.");
}
// Linux: GLib ends any program that asks for settings it has no schema for, and the video's player
// asks for the desktop's proxy settings.
inline QString videoNeedsSettingsSchemas()
{
    return QStringLiteral(
        "The video can't play on this computer: its player needs the desktop's settings schemas (the "
        "gsettings-desktop-schemas package), and none were found. Install it, or make sure XDG_DATA_DIRS includes "
        "/usr/share, and open Corvane again.");
}
inline QString videoCannotPlay(const QString& detail)
{
    return detail.isEmpty() ? QStringLiteral("The video couldn't be played.")
                            : QStringLiteral("The video couldn't be played: ") + detail;
}
inline QString howItWorks()
{
    return QStringLiteral("How Corvane works");
}
inline QString howItWorksLine()
{
    return QStringLiteral("Download, sign in, find people, approve replies, and keep your accounts safe.");
}
inline QString done()
{
    return QStringLiteral("Done");
}
inline QString tip()
{
    return QStringLiteral("Tip: post from a separate account for your product, and say who you are in replies.");
}

} // namespace corvane::TutorialTexts
