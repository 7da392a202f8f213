// The Claude Code workspace: its files byte for byte with their modes, the headers script run by
// a real shell, and the launcher handed to a terminal as an argument vector.
#include "Assistant/ClaudeWorkspace.h"
#include "ModelRig.h"
#include "Posting/ClaudeDriver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// A file that cannot be opened gives a marker text, so it is never mistaken for an empty one.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Keeps the permission bits and drops the file type. A missing file gives -1, which matches no
// expected mode.
int mode(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Also creates the parent folders, and replaces the content of an existing file. A failing QVERIFY
// leaves only this helper, so the calling test carries on after it.
void makeExecutable(const QString& path, const QByteArray& text = "#!/bin/sh\n")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A home with a claude program and a folder on PATH with one terminal program.
struct Machine {
    QTemporaryDir dir;
    // Shared with the context, so the test can read what the driver started.
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    ClaudeDriver::Context ctx;
    QString support;

    // Only sets the paths and creates nothing, so each test decides which programs exist. The
    // environment holds nothing but PATH, which keeps the terminals really installed on the
    // computer out of the test.
    Machine()
    {
        support = dir.filePath(QStringLiteral("support"));
        ctx.home = dir.filePath(QStringLiteral("home"));
        ctx.desktop = desktop;
        ctx.environment = QProcessEnvironment();
        ctx.environment.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("bin")));
    }
    // This folder is not on the PATH set above, so the program has to be found through the home
    // folder.
    QString claude() const { return ctx.home + QStringLiteral("/.local/bin/claude"); }
    QString terminal(const QString& name) const { return dir.filePath(QStringLiteral("bin/") + name); }
};

} // namespace

// Each test works in a temporary folder of its own. None of them opens a real terminal; only the
// headers script is really run.
class TestWorkspace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Prepares a workspace, checks every file, runs the headers command, then prepares it again
    // over changed files.
    void files()
    {
        QTemporaryDir dir;
        // The quote and the space make the folder name need quoting both in the shell command and
        // in the JSON.
        const QString support = dir.filePath(QStringLiteral("It's support"));
        ClaudeWorkspace::prepare(support, 47821, QStringLiteral("tok-1"));
        const QString workspace = support + QStringLiteral("/Claude");

        QCOMPARE(read(workspace + QStringLiteral("/.mcp-token")), QByteArray("tok-1"));
        // The token is readable by its owner alone, and the folders around it are closed to others
        // too.
        QCOMPARE(mode(workspace + QStringLiteral("/.mcp-token")), 0600);
        QCOMPARE(mode(workspace + QStringLiteral("/bin/mcp-headers.sh")), 0700);
        QCOMPARE(mode(workspace), 0700);
        QCOMPARE(mode(workspace + QStringLiteral("/bin")), 0700);
        // The script finds the token from its own location, $0, and not from the working
        // directory.
        QCOMPARE(read(workspace + QStringLiteral("/bin/mcp-headers.sh")),
            QByteArray("#!/bin/sh\n# Prints the header Claude Code sends to Corvane's local MCP server.\n"
                       "printf '{\"Authorization\":\"Bearer %s\"}' \"$(cat \"$(dirname \"$0\")/../.mcp-token\")\""));
        // The quote in the folder's name comes out as '\'' inside the quotes, its backslash doubled
        // in the JSON text.
        QCOMPARE(read(workspace + QStringLiteral("/.mcp.json")),
            QByteArray("{\"mcpServers\":{\"corvane-desktop\":{\"headersHelper\":\"'") + QFile::encodeName(dir.path())
                + QByteArray("/It'\\\\''s support/Claude/bin/mcp-headers.sh'\",\"type\":\"http\",\"url\":"
                             "\"http://127.0.0.1:47821/mcp\"}}}"));
        const QByteArray notes = read(workspace + QStringLiteral("/CLAUDE.md"));
        QCOMPARE(notes, ClaudeWorkspace::claudeMD().toUtf8());
        // The notes name the program as it is on this computer; only the service keeps the old name.
        QVERIFY(notes.startsWith("# Corvane: notes for Claude\n"));
        QVERIFY(!notes.contains("for Mac"));
        // 28 line ends and none after the last line make 29 lines.
        QCOMPARE(notes.count('\n'), 28);
        QVERIFY(!notes.endsWith('\n'));

        // Run as Claude Code runs it: the one header, no line end, whatever the token file ends with.
        QFile token(workspace + QStringLiteral("/.mcp-token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        // The two line ends are dropped by the shell's $(cat ...), so the header below comes out
        // on one line.
        token.write("tok-2\n\n");
        token.close();
        QProcess script;
        // A folder other than the script's own, which shows that the token's path does not depend
        // on where the command is run.
        script.setWorkingDirectory(dir.path());
        // The command is passed to sh -c exactly as the configuration holds it, so the shell has
        // to undo the quoting of the folder name.
        script.start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"),
                QString::fromUtf8(JSON::parse(
                    read(workspace + QStringLiteral("/.mcp.json")))[u"mcpServers"][u"corvane-desktop"][u"headersHelper"]
                                      .string()
                                      .value_or(QString())
                                      .toUtf8()) });
        // False when the script cannot be started as well as when it takes longer than ten
        // seconds.
        QVERIFY(script.waitForFinished(10000));
        QCOMPARE(script.readAllStandardOutput(), QByteArray("{\"Authorization\":\"Bearer tok-2\"}"));

        // A new token replaces the token file and nothing else; edits to the notes are undone.
        const QByteArray config = read(workspace + QStringLiteral("/.mcp.json"));
        QFile edited(workspace + QStringLiteral("/CLAUDE.md"));
        QVERIFY(edited.open(QIODevice::WriteOnly));
        edited.write("mine");
        edited.close();
        ClaudeWorkspace::prepare(support, 47821, QStringLiteral("tok-3"));
        QCOMPARE(read(workspace + QStringLiteral("/.mcp-token")), QByteArray("tok-3"));
        QCOMPARE(mode(workspace + QStringLiteral("/.mcp-token")), 0600);
        QCOMPARE(read(workspace + QStringLiteral("/.mcp.json")), config);
        QCOMPARE(read(workspace + QStringLiteral("/CLAUDE.md")), notes);
        // No temporary files may stay behind. The Hidden filter is needed because a name starting
        // with a dot would otherwise not be listed.
        QVERIFY(
            QDir(workspace).entryList(QStringList{ QStringLiteral("*.tmp-*") }, QDir::Files | QDir::Hidden).isEmpty());
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << QStringLiteral("abc") << QStringLiteral("'abc'");
        // The quoted part is closed, an escaped quote is added and a new quoted part is opened:
        // It, then \', then s done.
        QTest::newRow("quote") << QStringLiteral("It's done") << QStringLiteral("'It'\\''s done'");
        // Nothing expands between single quotes, so these characters need no escaping of their
        // own.
        QTest::newRow("shell characters stay")
            << QStringLiteral("$(rm -rf ~) `x` \"y\"") << QStringLiteral("'$(rm -rf ~) `x` \"y\"'");
        // An empty text must still be one argument, and without the quotes it would vanish from
        // the command.
        QTest::newRow("empty") << QString() << QStringLiteral("''");
    }

    void quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(ClaudeWorkspace::shellQuoted(text), quoted);
    }

    // Opens Claude Code three times: with a prompt, without one, and with a second terminal
    // installed.
    void openClaudeCode()
    {
        Machine machine;
        makeExecutable(machine.claude());
        makeExecutable(machine.terminal(QStringLiteral("xterm")));
        ClaudeWorkspace::prepare(machine.support, 1, QStringLiteral("t"));
        const QString workspace = QDir(machine.support).absoluteFilePath(QStringLiteral("Claude"));
        const QString launcher = workspace + QStringLiteral("/open-claude.command");

        QVERIFY(ClaudeWorkspace::openClaudeCode(
            *ClaudeDriver::terminal(machine.ctx), machine.support, QStringLiteral("Check it's done")));
        // The && keeps claude from starting in the wrong folder if cd fails, and exec puts it in
        // the shell's place. The prompt is one quoted argument.
        QCOMPARE(read(launcher),
            (QStringLiteral("#!/bin/bash -l\ncd '") + workspace + QStringLiteral("' && exec '") + machine.claude()
                + QStringLiteral("' 'Check it'\\''s done'\n"))
                .toUtf8());
        QCOMPARE(mode(launcher), 0700);
        QCOMPARE(machine.desktop->started.size(), 1);
        QCOMPARE(machine.desktop->started[0].first, machine.terminal(QStringLiteral("xterm")));
        // The launcher's path is an argument of its own, so no shell reads it on the way to the
        // terminal.
        QCOMPARE(machine.desktop->started[0].second, QStringList({ QStringLiteral("-e"), launcher }));

        // Without a prompt the line ends after the program, with no empty argument behind it.
        QVERIFY(ClaudeWorkspace::openClaudeCode(*ClaudeDriver::terminal(machine.ctx), machine.support, std::nullopt));
        QVERIFY(
            read(launcher).endsWith((QStringLiteral("exec '") + machine.claude() + QStringLiteral("'\n")).toUtf8()));

        // gnome-terminal takes its command after "--".
        makeExecutable(machine.terminal(QStringLiteral("gnome-terminal")));
        QVERIFY(ClaudeWorkspace::openClaudeCode(*ClaudeDriver::terminal(machine.ctx), machine.support, std::nullopt));
        QCOMPARE(machine.desktop->started.last().second, QStringList({ QStringLiteral("--"), launcher }));
    }

    // Takes away one requirement at a time. Every refusal must return false and start nothing.
    void openClaudeCodeRefuses()
    {
        Machine machine;
        makeExecutable(machine.terminal(QStringLiteral("xterm")));
        ClaudeWorkspace::prepare(machine.support, 1, QStringLiteral("t"));
        const QString launcher = machine.support + QStringLiteral("/Claude/open-claude.command");

        // No claude: nothing written, nothing started, an earlier launcher left as it was.
        makeExecutable(launcher, "earlier");
        QVERIFY(!ClaudeWorkspace::openClaudeCode(*ClaudeDriver::terminal(machine.ctx), machine.support, std::nullopt));
        QCOMPARE(read(launcher), QByteArray("earlier"));
        QVERIFY(machine.desktop->started.isEmpty());

        // The launcher cannot be written: the earlier one is never run.
        makeExecutable(machine.claude());
        // Without write permission on the folder no new file can be created in it.
        QFile::setPermissions(machine.support + QStringLiteral("/Claude"), QFile::ReadOwner | QFile::ExeOwner);
        // Root is not held back by permission bits, so the check would fail for that user.
        if (::geteuid() != 0) {
            QVERIFY(
                !ClaudeWorkspace::openClaudeCode(*ClaudeDriver::terminal(machine.ctx), machine.support, std::nullopt));
            QVERIFY(machine.desktop->started.isEmpty());
        }
        // Given back so that the steps below, and the removal of the temporary folder, can change
        // its content.
        QFile::setPermissions(
            machine.support + QStringLiteral("/Claude"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(launcher);
        // A folder that is not empty now stands where the launcher belongs. It can be neither
        // opened for writing nor replaced by a file, and this holds for root too.
        QVERIFY(QDir().mkpath(launcher + QStringLiteral("/occupied")));
        QVERIFY(!ClaudeWorkspace::openClaudeCode(*ClaudeDriver::terminal(machine.ctx), machine.support, std::nullopt));
        QVERIFY(machine.desktop->started.isEmpty());

        // No terminal on PATH.
        QDir(launcher).removeRecursively();
        QFile::remove(machine.terminal(QStringLiteral("xterm")));
        QVERIFY(!ClaudeWorkspace::openClaudeCode(*ClaudeDriver::terminal(machine.ctx), machine.support, std::nullopt));
        QVERIFY(machine.desktop->started.isEmpty());
    }
};

QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
