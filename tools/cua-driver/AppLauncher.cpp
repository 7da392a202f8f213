/*
 * Turns a browser name into an executable, builds its command line and starts it detached from the
 * driver. A name is tried first as a desktop entry, then as a program, then as one of the names in
 * a fixed table, and the first hit ends the search. Whatever was found that way must still pass a
 * check against the same table or the driver's configured browser before it is returned. The
 * functions keep no state between calls, and failures come back as an empty optional with the
 * reason written to `why`, which must not be null.
 */
#include "AppLauncher.h"

#include "Browser.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>

namespace corvane::cua {

namespace {

struct KnownBrowser {
    const char* appName;
    QStringList executables;
};

// The Chromium-family browsers the driver speaks to, by the names the user and the desktop give them.
const QList<KnownBrowser>& knownBrowsers()
{
    // The executables stand in order of preference, since the lookup by application name keeps the
    // first one found on PATH. The same lists decide which file names count as a browser, so an
    // entry added here widens both.
    static const QList<KnownBrowser> list{
        { "Google Chrome",
            { QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"),
                QStringLiteral("google-chrome-beta"), QStringLiteral("google-chrome-unstable") } },
        { "Chromium", { QStringLiteral("chromium"), QStringLiteral("chromium-browser") } },
        { "Brave Browser", { QStringLiteral("brave-browser"), QStringLiteral("brave-browser-stable") } },
        { "Microsoft Edge",
            { QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable"),
                QStringLiteral("microsoft-edge-beta"), QStringLiteral("microsoft-edge-dev") } },
    };
    return list;
}

bool isKnownExecutableName(const QString& name)
{
    for (const KnownBrowser& browser : knownBrowsers())
        if (browser.executables.contains(name))
            return true;
    return false;
}

// The program of a desktop entry's Exec line: its first word, quotes and escapes undone.
QString programOfExec(const QString& exec)
{
    // For `"/opt/my app/run" %U` the quotes are dropped, the space between them is kept, and the
    // space after the closing quote ends the word, giving `/opt/my app/run`. Leading spaces are
    // skipped because the word is still empty then. A backslash is an escape only inside quotes.
    QString program;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted && c == u'\\' && i + 1 < exec.size()) {
            program += exec.at(++i);
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u' ' && !quoted) {
            if (!program.isEmpty())
                break;
        } else {
            program += c;
        }
    }
    return program;
}

// The Exec line of a desktop entry file, from its [Desktop Entry] group.
QString execOfDesktopFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Other groups, such as desktop actions, can have Exec lines of their own, so the flag is set
    // anew at each group header and only the main group's first Exec line counts.
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QStringLiteral("[Desktop Entry]");
        else if (inEntry && line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5);
    }
    return {};
}

// A program named by path or on PATH, as an executable path; empty when there is none.
QString executablePath(const QString& program)
{
    // A name with a slash is taken as a path and never searched on PATH. The file check is needed
    // because directories usually carry the execute bit too.
    if (program.contains(u'/'))
        return QFileInfo(program).isExecutable() && QFileInfo(program).isFile() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

// Whether the driver may start this program as a browser: one of the family by its name, or the
// browser the driver was told to use.
bool isBrowser(const QString& path)
{
    if (isKnownExecutableName(QFileInfo(path).fileName()))
        return true;
    // Both sides are resolved through symbolic links, so a link and its target count as the same
    // browser.
    const QString chosen = browserExecutable();
    return !chosen.isEmpty() && QFileInfo(chosen).canonicalFilePath() == QFileInfo(path).canonicalFilePath();
}

} // namespace

std::optional<QString> AppLauncher::browserFor(const QString& name, QString* why)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        const QString chosen = browserExecutable();
        if (chosen.isEmpty())
            *why = QStringLiteral("No Chromium-family browser is installed.");
        return chosen.isEmpty() ? std::nullopt : std::optional(chosen);
    }
    QString program;
    // A desktop entry id names the program in its Exec line.
    const QString entryId
        = trimmed.endsWith(QStringLiteral(".desktop")) ? trimmed : trimmed + QStringLiteral(".desktop");
    // An entry id has no slash, so paths skip this lookup. For "chromium" the file sought is
    // chromium.desktop; if its Exec program can't be found, `program` stays empty and the next
    // ways are tried.
    if (!trimmed.contains(u'/')) {
        const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entryId);
        if (!entry.isEmpty())
            program = executablePath(programOfExec(execOfDesktopFile(entry)));
    }
    if (program.isEmpty() && !trimmed.endsWith(QStringLiteral(".desktop")))
        program = executablePath(trimmed);
    if (program.isEmpty()) {
        // "google chrome" matches whatever its case, then google-chrome, google-chrome-stable and
        // the rest are sought until one is found.
        for (const KnownBrowser& browser : knownBrowsers()) {
            if (trimmed.compare(QLatin1String(browser.appName), Qt::CaseInsensitive) != 0)
                continue;
            for (const QString& executable : browser.executables)
                if (program.isEmpty())
                    program = QStandardPaths::findExecutable(executable);
        }
    }
    if (program.isEmpty()) {
        *why = QStringLiteral("No browser called %1 is installed (looked for a desktop entry, a program on PATH and "
                              "the browsers' own names).")
                   .arg(trimmed);
        return std::nullopt;
    }
    // A program that exists but isn't in the family, say a text editor on PATH, ends here with a
    // reason of its own rather than as not installed.
    if (!isBrowser(program)) {
        *why = QStringLiteral("%1 isn't a browser the driver can drive; it starts Google Chrome, Chromium, Brave "
                              "and Microsoft Edge.")
                   .arg(trimmed);
        return std::nullopt;
    }
    return program;
}

QStringList AppLauncher::arguments(int port, const QString& profileDir, bool headless)
{
    // The debugging port listens on the loopback address only; that is the browser's default.
    QStringList args{ QStringLiteral("--remote-debugging-port=%1").arg(port),
        QStringLiteral("--user-data-dir=") + profileDir, QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check") };
    if (headless)
        args << QStringLiteral("--headless") << QStringLiteral("--disable-gpu") << QStringLiteral("--disable-quic")
             << QStringLiteral("--disable-background-networking") << QStringLiteral("--disable-component-update")
             << QStringLiteral("--disable-sync");
    // Chromium refuses to run as root with its sandbox on, so without this switch the browser
    // would exit at once in a root container.
    if (::geteuid() == 0)
        args << QStringLiteral("--no-sandbox");
    args << QStringLiteral("about:blank");
    return args;
}

std::optional<qint64> AppLauncher::startDetached(const QString& executable, const QStringList& args, QString* why)
{
    QProcess process;
    process.setProgram(executable);
    process.setArguments(args);
    // A detached process otherwise inherits the driver's standard streams and could read its input
    // or mix text into its output.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        *why = QStringLiteral("%1 didn't start: %2").arg(executable, process.errorString());
        return std::nullopt;
    }
    return pid;
}

} // namespace corvane::cua
