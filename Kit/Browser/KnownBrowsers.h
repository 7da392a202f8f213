#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane {

// The browsers the application knows, one row each, in the order they are offered. Whatever else
// names them (the everyday browsers that can post, the installed ones, the browsers that run the
// application's own profile, the look for a running one, the names the screens show) reads them
// from here.
struct KnownBrowser {
    // The name the user knows it by; also the name stored in the everyday-browser choice.
    QString name;
    // The name where room is short: without " Browser", "Google " and "Microsoft ".
    QString shortName;
    // The desktop entry's id, without ".desktop"; empty for a browser with no build for this system.
    QString desktopID;
    // Its executables, the usual one first.
    QStringList executables;
    // Its user-data folder, relative to the XDG configuration folder.
    QString userDataDir;
    // The file names its running program has (the binary its launcher starts).
    QStringList programNames;
    // Where it stands among the browsers that can run the application's own profile, the first
    // preferred; none when it cannot run it.
    std::optional<int> profileEngineRank;
    // Offered after the others as the everyday browser: it warns loudest about remote debugging.
    bool offeredLast = false;

    bool onThisSystem() const { return !desktopID.isEmpty(); }

    static const QList<KnownBrowser>& all();
    static const KnownBrowser* named(const QString& name);
};

} // namespace corvane
