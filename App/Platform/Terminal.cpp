#include "Platform/Terminal.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace corvane::Terminal {

namespace {

// How each known terminal takes the command to run: the arguments that go before it.
struct Known {
    const char* program;
    QStringList before;
};

const QList<Known>& known()
{
    static const QList<Known> table{
        { "xdg-terminal-exec", {} },
        { "x-terminal-emulator", { QStringLiteral("-e") } },
        { "kgx", { QStringLiteral("--") } },
        { "gnome-terminal", { QStringLiteral("--") } },
        { "konsole", { QStringLiteral("-e") } },
        { "xfce4-terminal", { QStringLiteral("-x") } },
        { "mate-terminal", { QStringLiteral("-x") } },
        { "qterminal", { QStringLiteral("-e") } },
        { "lxterminal", { QStringLiteral("-e") } },
        { "tilix", { QStringLiteral("-e") } },
        { "terminator", { QStringLiteral("-x") } },
        { "alacritty", { QStringLiteral("-e") } },
        { "kitty", {} },
        { "foot", {} },
        { "wezterm", { QStringLiteral("start"), QStringLiteral("--") } },
        { "xterm", { QStringLiteral("-e") } },
    };
    return table;
}

// The arguments a terminal named `program` (a name or a path) takes before the command; "-e",
// which nearly every terminal understands, for one not in the table.
QStringList argumentsBefore(const QString& program)
{
    const QString name = QFileInfo(program).fileName();
    for (const Known& terminal : known()) {
        if (name == QLatin1String(terminal.program))
            return terminal.before;
    }
    return { QStringLiteral("-e") };
}

QString configHome(const QProcessEnvironment& environment)
{
    const QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!config.isEmpty())
        return config;
    return environment.value(QStringLiteral("HOME"), QDir::homePath()) + QStringLiteral("/.config");
}

// An INI-style value from a file of the user's settings folder ([General] keys are read without
// their section); empty when absent.
QString userSetting(const QProcessEnvironment& environment, const QString& file, const QString& key)
{
    const QString path = configHome(environment) + QLatin1Char('/') + file;
    if (!QFileInfo::exists(path))
        return {};
    return QSettings(path, QSettings::IniFormat).value(key).toString().trimmed();
}

// The terminals the desktop the session names offers, its user's choice first.
QStringList desktopChoices(const QProcessEnvironment& environment)
{
    const QStringList desktops = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"))
                                     .toUpper()
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList choices;
    for (const QString& desktop : desktops) {
        if (desktop == u"KDE") {
            choices << userSetting(environment, QStringLiteral("kdeglobals"), QStringLiteral("TerminalApplication"))
                    << QStringLiteral("konsole");
        } else if (desktop == u"XFCE") {
            choices << userSetting(environment, QStringLiteral("xfce4/helpers.rc"), QStringLiteral("TerminalEmulator"))
                    << QStringLiteral("xfce4-terminal");
        } else if (desktop == u"GNOME" || desktop == u"UNITY" || desktop == u"CINNAMON" || desktop == u"BUDGIE") {
            choices << QStringLiteral("kgx") << QStringLiteral("gnome-terminal");
        } else if (desktop == u"MATE") {
            choices << QStringLiteral("mate-terminal");
        } else if (desktop == u"LXQT") {
            choices << QStringLiteral("qterminal");
        } else if (desktop == u"LXDE") {
            choices << QStringLiteral("lxterminal");
        }
    }
    return choices;
}

} // namespace

std::optional<Launch> find(const QStringList& command, const QProcessEnvironment& environment)
{
    QStringList candidates{ QStringLiteral("xdg-terminal-exec") };
    candidates << desktopChoices(environment) << environment.value(QStringLiteral("TERMINAL"));
    for (const Known& terminal : known())
        candidates << QString::fromLatin1(terminal.program);
    const QStringList path = environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& candidate : std::as_const(candidates)) {
        // A setting may hold the terminal with options of its own; only its program is used.
        const QString program = candidate.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (program.isEmpty())
            continue;
        const QString found = QFileInfo(program).isAbsolute()
            ? (QFileInfo(program).isExecutable() ? program : QString())
            : QStandardPaths::findExecutable(program, path);
        if (!found.isEmpty())
            return Launch{ found, argumentsBefore(found) + command };
    }
    return std::nullopt;
}

} // namespace corvane::Terminal
