#pragma once

#include <QString>

// The texts of the shared pieces that several screens show: the window's banners and the rows of
// a posting run.
namespace corvane::WidgetTexts {

// ---- Banners ----
// Linux rewording: the device is "this computer".
inline QString practiceBanner()
{
    return QStringLiteral("Practice mode: replies go to practice pages on this computer, never to the real sites.");
}
inline QString pausedBanner()
{
    return QStringLiteral("Posting is paused. Nothing is posted until you resume.");
}
inline QString storeNoticeDismiss()
{
    return QStringLiteral("Got It");
}
inline QString copyCommand()
{
    return QStringLiteral("Copy");
}
inline QString closeCommand()
{
    return QStringLiteral("Close");
}
inline QString resume()
{
    return QStringLiteral("Resume");
}

// ---- A posting run's rows ----
inline QString upNext()
{
    return QStringLiteral("Up next");
}
inline QString queued()
{
    return QStringLiteral("Queued");
}
inline QString now(const QString& step)
{
    return QStringLiteral("Now: ") + step;
}
inline QString postedAt(const QString& time)
{
    return QStringLiteral("Posted ") + time;
}
inline QString nextAtTime(const QString& time)
{
    return QStringLiteral("Next, at ") + time;
}
inline QString inMinutes(qint64 minutes)
{
    return QStringLiteral(" (in ") + QString::number(minutes) + QStringLiteral(" min)");
}
inline QString view()
{
    return QStringLiteral("View");
}

} // namespace corvane::WidgetTexts
