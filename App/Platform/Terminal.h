#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane {

// The terminal program the desktop offers for running a command in a window of its own, and how
// that program takes the command. Looked up afresh at each call, in `environment` (its PATH, the
// desktop it names and the user's settings folders):
//
// 1. xdg-terminal-exec, which runs the user's chosen terminal;
// 2. the desktop's own choice: KDE's TerminalApplication, Xfce's TerminalEmulator, GNOME's Console
//    or Terminal, MATE's, LXQt's and LXDE's terminals;
// 3. $TERMINAL;
// 4. x-terminal-emulator, the system's default on Debian;
// 5. the common terminals, in a fixed order, ending with xterm.
namespace Terminal {

struct Launch {
    QString program;
    QStringList arguments;
};

// The program and arguments that run `command` (a program and its arguments) in a terminal
// window; none when no terminal program is found.
std::optional<Launch> find(const QStringList& command, const QProcessEnvironment& environment);

} // namespace Terminal

} // namespace corvane
