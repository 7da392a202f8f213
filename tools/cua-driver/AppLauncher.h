#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace corvane::cua {

// Starting the user's everyday browser when an MCP host asks for it by name. Only browsers the
// driver can reach over the DevTools protocol are started, and always the way the driver reaches
// them: remote debugging on the loopback port, on the separate profile kept for it.
namespace AppLauncher {

// The browser executable a name stands for: a desktop entry id ("chromium", "google-chrome.desktop"),
// an executable on PATH or a path, or the name the user knows the browser by ("Google Chrome").
// Nothing, with the reason in `why`, when the name stands for no Chromium-family browser.
std::optional<QString> browserFor(const QString& name, QString* why);

// The arguments that start `executable` for the driver: debugging on 127.0.0.1:`port`, the profile
// in `profileDir`, headless when asked (tests, CI).
QStringList arguments(int port, const QString& profileDir, bool headless);

// Starts the browser on its own, so it outlives the driver like any program the user opened.
// The process id, or nothing with the reason in `why`.
std::optional<qint64> startDetached(const QString& executable, const QStringList& args, QString* why);

} // namespace AppLauncher

} // namespace corvane::cua
