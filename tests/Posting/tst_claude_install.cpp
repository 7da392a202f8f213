// Finding Claude Code, its sign-in status, installing it and the terminal scripts.
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "FakeClaude.h"
#include "Model/Ports/Desktop.h"
#include "Platform/Terminal.h"
#include "Posting/ClaudeDriver.h"
#include "Posting/GroupedProcess.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Stands in for the desktop. It starts no program: startDetached notes what it was asked to run,
// so a test can compare the exact command line.
class StartRecorder : public Desktop {
public:
    // Kept in the order of the calls, so value(0) is the first launch and value(1) the second,
    // even when one test makes both.
    QList<QPair<QString, QStringList>> started;
    void openUrl(const QUrl&) override { }
    void bringToFront() override { }
    void setBadge(int) override { }
    void setAppearance(Appearance) override { }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        started.append(qMakePair(program, arguments));
        // Reports success each time, so callers take the path of a launch that worked.
        return true;
    }
    void quit() override { }
};

// Opening a file for writing does not make its directories, so they are made first. A file already
// at the path is overwritten. The default content is a script that does nothing and succeeds.
void makeExecutable(const QString& path, const QByteArray& content = "#!/bin/sh\nexit 0\n")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // Set last because a newly written file has no run permission. The call replaces the whole
    // set, so group and others end up with none.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Readable, writable and runnable by its owner, by nobody else.
bool ownerOnly(const QString& path)
{
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions actual = QFile::permissions(path);
    // Both halves are needed: 0600 fails the first because the owner cannot run it, 0755 fails the
    // second because others can read it, and 0700 passes. For a directory, the run permission is
    // the right to enter it.
    return (actual & owner) == owner && !(actual & others);
}

// A file that cannot be opened reads as an empty string, so a missing script shows up as a failed
// text comparison in the test.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Apart from the home and the keychain, the members are built anew by init before each test and
// each data row, so a test may change them freely.
class TestClaudeInstall : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    // Made once for the whole run and not emptied by init. A test that saves a code must clear it
    // again, or the next test finds it.
    std::shared_ptr<Keychain> keychain;
    std::shared_ptr<StartRecorder> desktop;
    std::shared_ptr<ReadySleeper> sleeper;
    std::unique_ptr<QTemporaryDir> work;
    // Handed to the driver calls. Tests adjust it after init, for example with another install
    // command or the fake's environment.
    ClaudeDriver::Context ctx;

private Q_SLOTS:
    // Qt Test calls this once, before the first init. TestHome has to come first because init
    // wipes QDir::homePath(), which must never be somebody's real home.
    void initTestCase()
    {
        home = std::make_unique<TestHome>();
        keychain = std::make_shared<Keychain>(QStringLiteral("corvane-test-install"));
    }

    void init()
    {
        // Earlier tests leave a claude under .local/bin, which the search prefers to the other
        // places. Without the wipe, the checks that expect no claude would find that one.
        QDir(QDir::homePath()).removeRecursively();
        QDir().mkpath(QDir::homePath());
        work = std::make_unique<QTemporaryDir>();
        desktop = std::make_shared<StartRecorder>();
        sleeper = std::make_shared<ReadySleeper>();
        ctx = ClaudeDriver::Context();
        ctx.home = QDir::homePath();
        // The settings file lives in the new work directory, so CVPretendNoClaude switched on in
        // one test does not reach the next.
        ctx.settings = std::make_shared<Settings>(work->filePath(QStringLiteral("settings.ini")), nullptr);
        ctx.keychain = keychain;
        ctx.sleeper = sleeper;
        ctx.desktop = desktop;
        // Only named here, not created: the code that writes the scripts has to make it, and
        // scriptsOpenInATerminal checks the permissions it gets.
        ctx.scriptDir = work->filePath(QStringLiteral("support/Claude"));
        // The search path is one directory of the test's own, absent until a test puts a program
        // there. A claude or terminal installed on the machine is therefore not found through
        // PATH.
        ctx.environment.insert(QStringLiteral("PATH"), work->filePath(QStringLiteral("bin")));
        // A program whose output goes nowhere has none to read: trying writes a warning to the
        // terminal Corvane runs in.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^QIODevice::")));
    }

    // Adds the places from the least to the most preferred and removes none, so each new file has
    // to win over those already there: PATH, then .claude/local, then .local/bin.
    void findsClaudeInItsPlacesInOrder()
    {
        const QString onPath = work->filePath(QStringLiteral("bin/claude"));
        const QString local = QDir::homePath() + QStringLiteral("/.claude/local/claude");
        const QString dotLocal = QDir::homePath() + QStringLiteral("/.local/bin/claude");
        QCOMPARE(ClaudeDriver::binary(ctx), std::nullopt);
        makeExecutable(onPath);
        QCOMPARE(ClaudeDriver::binary(ctx), onPath);
        makeExecutable(local);
        QCOMPARE(ClaudeDriver::binary(ctx), local);
        makeExecutable(dotLocal);
        QCOMPARE(ClaudeDriver::binary(ctx), dotLocal);
        // A file that may not be run does not count.
        QFile::setPermissions(dotLocal, QFile::ReadOwner | QFile::WriteOwner);
        // The search moves on to the next place in order, not straight to PATH, where a runnable
        // claude also still lies.
        QCOMPARE(ClaudeDriver::binary(ctx), local);
        // The setting outranks the files: two runnable copies are still in place, yet the answer
        // is none.
        ctx.settings->setValue(QStringLiteral("CVPretendNoClaude"), true);
        QCOMPARE(ClaudeDriver::binary(ctx), std::nullopt);
    }

    // An entry holding an empty string must read the same as no entry, so callers need to test
    // only whether there is a code.
    void anEmptySavedCodeIsNone()
    {
        keychain->set(QString(), QStringLiteral("claude-long-code"));
        QCOMPARE(ClaudeDriver::longCode(ctx), std::nullopt);
        keychain->set(QStringLiteral("sk-1"), QStringLiteral("claude-long-code"));
        QCOMPARE(ClaudeDriver::longCode(ctx), QStringLiteral("sk-1"));
        keychain->set(std::nullopt, QStringLiteral("claude-long-code"));
    }

    // Only a JSON boolean under loggedIn is an answer. The text "true", a missing key and output
    // that is not JSON all leave the status unknown, which is kept apart from signed out.
    void signInStatus_data()
    {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<int>("expected"); // -1 none, 0 false, 1 true
        QTest::newRow("signed in") << "{\"loggedIn\": true, \"email\": \"a@b\"}" << 1;
        QTest::newRow("signed out") << "{\"loggedIn\": false}" << 0;
        QTest::newRow("no such key") << "{\"email\": \"a@b\"}" << -1;
        QTest::newRow("as text") << "{\"loggedIn\": \"true\"}" << -1;
        QTest::newRow("not JSON") << "Logged in." << -1;
    }

    void signInStatus()
    {
        QFETCH(QString, printed);
        QFETCH(int, expected);
        FakeClaude fake;
        // Built on top of the present environment, so the PATH set in init survives and can be
        // checked below.
        ctx.environment = fake.environment(ctx.environment);
        fake.script(QJsonObject{
            { QStringLiteral("status"), QJsonObject{ { QStringLiteral("stdout"), QJsonArray{ printed } } } } });
        keychain->set(QStringLiteral("sk-2"), QStringLiteral("claude-long-code"));
        const std::optional<bool> answer = await(ClaudeDriver::isSignedIn(ctx));
        // Cleared before the first comparison, because a failed QCOMPARE leaves the test at once
        // and would leave the code behind in the shared keychain.
        keychain->set(std::nullopt, QStringLiteral("claude-long-code"));
        // Folds the three outcomes into the numbers of the table: no answer becomes -1, false 0
        // and true 1.
        QCOMPARE(answer.has_value() ? int(*answer) : -1, expected);
        // If the fake was never started, value(0) gives an empty object, and the test fails on the
        // comparison below instead of reading past the end.
        const QJsonObject start = fake.starts().value(0);
        QCOMPARE(start.value(QLatin1String("argv")).toArray(), (QJsonArray{ "auth", "status" }));
        const QJsonObject env = start.value(QLatin1String("env")).toObject();
        QCOMPARE(env.value(QLatin1String("CLAUDE_CODE_OAUTH_TOKEN")).toString(), QStringLiteral("sk-2"));
        // The status check runs on the application's own PATH.
        QCOMPARE(env.value(QLatin1String("PATH")).toString(), work->filePath(QStringLiteral("bin")));
        // The time limit is asked for exactly once, and it is noted even though the program
        // answers by itself.
        QCOMPARE(sleeper->waits, QList<std::chrono::milliseconds>{ 10s });
    }

    void aStatusThatHangsTellsNothing()
    {
        FakeClaude fake;
        ctx.environment = fake.environment(ctx.environment);
        fake.script(QJsonObject{ { QStringLiteral("status"), QJsonObject{ { QStringLiteral("hang"), true } } } });
        // The time limit may pass only after the fake has recorded its start. Earlier, there might
        // be no pid on record to check for below.
        sleeper->ready = [&fake] { return !fake.starts().isEmpty(); };
        QCOMPARE(await(ClaudeDriver::isSignedIn(ctx)), std::nullopt);
        const qint64 pid = fake.starts().value(0).value(QLatin1String("pid")).toInteger();
        // The answer may arrive before the process has quite ended, so its end is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 10000);
        // The copied context shares its Settings object with ctx, so the setting is switched on
        // for both. That does no harm here, as init builds a new one for the next test.
        QCOMPARE(await(ClaudeDriver::isSignedIn([this] {
            auto missing = ctx;
            missing.settings->setValue(QStringLiteral("CVPretendNoClaude"), true);
            return missing;
        }())),
            std::nullopt);
    }

    // What counts is whether claude is there afterwards, not the exit code: exit 3 with claude in
    // place is a success, while exit 0 without it is reported as unfinished.
    void install_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("hangs");
        QTest::addColumn<QString>("expected");
        // Copying /bin/true gives a runnable file under the right name without any network.
        const QString place
            = QStringLiteral("mkdir -p \"$HOME/.local/bin\" && cp /bin/true \"$HOME/.local/bin/claude\"");
        QTest::newRow("installs") << place << false << QString();
        QTest::newRow("fails but leaves claude") << place + QStringLiteral("; exit 3") << false << QString();
        QTest::newRow("succeeds but leaves nothing") << "exit 0" << false << "The install didn't finish (exit 0).";
        QTest::newRow("fails") << "exit 7" << false << "The install didn't finish (exit 7).";
        QTest::newRow("takes too long") << "sleep 600" << true << "The install took too long. Check your internet.";
    }

    void install()
    {
        QFETCH(QString, command);
        QFETCH(bool, hangs);
        QFETCH(QString, expected);
        ctx.installCommand = command;
        // Lets the time limit pass at once, so the row with sleep 600 needs neither its 600 nor
        // the limit's 300 seconds.
        if (hangs)
            sleeper->ready = [] { return true; };
        const std::optional<QString> answer = await(ClaudeDriver::install(ctx, 300s));
        // No message means success. It is folded into an empty string because the table's column
        // is a plain QString.
        QCOMPARE(answer.value_or(QString()), expected);
        QCOMPARE(sleeper->waits, QList<std::chrono::milliseconds>{ 300s });
    }

    // The command would leave a file named ran, so its absence shows that the command was not run.
    // No time limit was started either.
    void installWithClaudeThereDoesNothing()
    {
        makeExecutable(QDir::homePath() + QStringLiteral("/.local/bin/claude"));
        ctx.installCommand = QStringLiteral("touch ") + work->filePath(QStringLiteral("ran"));
        QCOMPARE(await(ClaudeDriver::install(ctx, 300s)), std::nullopt);
        QVERIFY(sleeper->waits.isEmpty());
        QVERIFY(!QFile::exists(work->filePath(QStringLiteral("ran"))));
    }

    // The whole command is compared, so a dropped flag shows up here. With --proto '=https' curl
    // also refuses a redirect to plain http, and -f keeps a server's error page from being piped
    // into bash.
    void theInstallerFetchesOverHttpsOnly()
    {
        QCOMPARE(ClaudeDriver::installerCommand(ClaudeDriver::Context::defaultInstaller()),
            QStringLiteral("curl --proto '=https' --tlsv1.2 -fsSL 'https://claude.ai/install.sh' | bash"));
        // An address cannot break out of its quotes.
        QCOMPARE(ClaudeDriver::installerCommand(QUrl(QStringLiteral("https://example.com/a'b;rm -rf ~"))),
            QStringLiteral("curl --proto '=https' --tlsv1.2 -fsSL 'https://example.com/a'\\''b;rm%20-rf%20~' | bash"));
    }

    void signInRunsInTheBackground()
    {
        FakeClaude fake;
        ctx.environment = fake.environment(ctx.environment);
        // The fake marks itself signed in and then hangs, so the process is still there to be
        // looked at and ended.
        fake.script(QJsonObject{ { QStringLiteral("login"),
            QJsonObject{ { QStringLiteral("signIn"), true }, { QStringLiteral("hang"), true } } } });
        // A code is saved on purpose: only then does its absence from the environment below show
        // that it was held back.
        keychain->set(QStringLiteral("sk-3"), QStringLiteral("claude-long-code"));
        std::unique_ptr<GroupedProcess> process = await(ClaudeDriver::startSignIn(ctx));
        keychain->set(std::nullopt, QStringLiteral("claude-long-code"));
        QVERIFY(process && process->running());
        QTRY_VERIFY(QFile::exists(fake.signedInFile()));
        const QJsonObject start = fake.starts().value(0);
        QCOMPARE(start.value(QLatin1String("argv")).toArray(), (QJsonArray{ "auth", "login" }));
        // The sign-in never gets the saved code, and runs on the widened PATH.
        const QJsonObject env = start.value(QLatin1String("env")).toObject();
        QVERIFY(!env.contains(QLatin1String("CLAUDE_CODE_OAUTH_TOKEN")));
        QVERIFY(env.value(QLatin1String("PATH")).toString().endsWith(QStringLiteral("/.local/bin")));
        // Dropping the GroupedProcess must end the program it started, which the next line checks
        // by its pid.
        process.reset();
        QTRY_VERIFY_WITH_TIMEOUT(processGone(start.value(QLatin1String("pid")).toInteger()), 10000);
    }

    // Calls openSignIn twice on the same context, first without claude and then with it. The
    // recorder is not emptied in between, so the second launch is at index 1.
    void scriptsOpenInATerminal()
    {
        const QString terminal = work->filePath(QStringLiteral("bin/gnome-terminal"));
        makeExecutable(terminal);
        // Without claude the sign-in falls back to the set-up script.
        ClaudeDriver::openSignIn(ctx);
        const QString setUp = ctx.scriptDir + QStringLiteral("/Corvane-Set-up-Claude.sh");
        QCOMPARE(desktop->started.size(), 1);
        QCOMPARE(desktop->started.value(0).first, terminal);
        // Each terminal takes its command in its own way: gnome-terminal after "--",
        // x-terminal-emulator after "-e" further down.
        QCOMPARE(desktop->started.value(0).second, (QStringList{ QStringLiteral("--"), setUp }));
        QCOMPARE(readText(setUp), ClaudeDriver::setUpScript(ClaudeDriver::installerCommand(ctx.installer)));
        QVERIFY(ownerOnly(setUp));
        QVERIFY(ownerOnly(ctx.scriptDir));

        // x-terminal-emulator comes first; the path with a space and a quote stays one word.
        makeExecutable(work->filePath(QStringLiteral("bin/x-terminal-emulator")));
        const QString odd = QDir::homePath() + QStringLiteral("/.local/bin/claude");
        makeExecutable(odd);
        ClaudeDriver::openSignIn(ctx);
        const QString signIn = ctx.scriptDir + QStringLiteral("/Corvane-Sign-in-to-Claude.sh");
        QCOMPARE(desktop->started.value(1).second, (QStringList{ QStringLiteral("-e"), signIn }));
        QVERIFY(readText(signIn).contains(QLatin1Char('\'') + odd + QStringLiteral("' auth login\n")));
    }

    // The terminal the desktop offers, and how it takes the command: xdg-terminal-exec first, then
    // the desktop's own choice, $TERMINAL, Debian's default, the common ones.
    void theDesktopsTerminal_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("terminalVariable");
        QTest::addColumn<QString>("kdeChoice");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("before");
        // Installed together in most rows, so a row shows which terminal is preferred and not
        // merely which one exists.
        const QStringList common{ QStringLiteral("xterm"), QStringLiteral("gnome-terminal"), QStringLiteral("konsole"),
            QStringLiteral("x-terminal-emulator") };
        QTest::newRow("none") << QStringList() << QString() << QString() << QString() << QString() << QStringList();
        QTest::newRow("xdg-terminal-exec first")
            << (common + QStringList{ QStringLiteral("xdg-terminal-exec") }) << QStringLiteral("KDE") << QString()
            << QString() << QStringLiteral("xdg-terminal-exec") << QStringList();
        // The KDE setting may carry options. Only its first word names the program, and "--option"
        // is not among the expected arguments.
        QTest::newRow("kde's choice") << (common + QStringList{ QStringLiteral("alacritty") }) << QStringLiteral("KDE")
                                      << QString() << QStringLiteral("alacritty --option")
                                      << QStringLiteral("alacritty") << QStringList{ QStringLiteral("-e") };
        QTest::newRow("kde without a choice") << common << QStringLiteral("KDE") << QString() << QString()
                                              << QStringLiteral("konsole") << QStringList{ QStringLiteral("-e") };
        // XDG_CURRENT_DESKTOP is a list separated by colons, so GNOME has to be recognised in
        // second place too. kgx also wins over the installed gnome-terminal.
        QTest::newRow("gnome") << (common + QStringList{ QStringLiteral("kgx") }) << QStringLiteral("ubuntu:GNOME")
                               << QString() << QString() << QStringLiteral("kgx")
                               << QStringList{ QStringLiteral("--") };
        QTest::newRow("xfce") << (common + QStringList{ QStringLiteral("xfce4-terminal") }) << QStringLiteral("XFCE")
                              << QString() << QString() << QStringLiteral("xfce4-terminal")
                              << QStringList{ QStringLiteral("-x") };
        QTest::newRow("$TERMINAL, unknown") << common << QString() << QStringLiteral("myterm") << QString()
                                            << QStringLiteral("myterm") << QStringList{ QStringLiteral("-e") };
        // openbox brings no terminal of its own to prefer, so the search goes on to
        // x-terminal-emulator, ahead of the other three.
        QTest::newRow("debian's default")
            << common << QStringLiteral("openbox") << QString() << QString() << QStringLiteral("x-terminal-emulator")
            << QStringList{ QStringLiteral("-e") };
        // kitty takes the command directly, with no flag before it.
        QTest::newRow("only kitty") << QStringList{ QStringLiteral("kitty") } << QString() << QString() << QString()
                                    << QStringLiteral("kitty") << QStringList();
    }
    void theDesktopsTerminal()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, desktop);
        QFETCH(QString, terminalVariable);
        QFETCH(QString, kdeChoice);
        QFETCH(QString, program);
        QFETCH(QStringList, before);
        QTemporaryDir root;
        // The program named by $TERMINAL is installed as well. Rows without one give an empty
        // name, which would otherwise stand for the bin directory itself.
        for (const QString& name : installed + QStringList{ terminalVariable }) {
            if (!name.isEmpty())
                makeExecutable(root.filePath(QStringLiteral("bin/") + name));
        }
        // Starts empty rather than from the system's environment, so the desktop session the tests
        // run in cannot influence a row.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), root.filePath(QStringLiteral("bin")));
        // Set in every row, even where no kdeglobals is written, to keep the search away from the
        // user's own configuration.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        if (!desktop.isEmpty())
            environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
        if (!terminalVariable.isEmpty())
            environment.insert(QStringLiteral("TERMINAL"), terminalVariable);
        if (!kdeChoice.isEmpty()) {
            QDir().mkpath(root.filePath(QStringLiteral("config")));
            QFile globals(root.filePath(QStringLiteral("config/kdeglobals")));
            QVERIFY(globals.open(QIODevice::WriteOnly));
            globals.write("[General]\nTerminalApplication=" + kdeChoice.toUtf8() + "\n");
        }
        // The space checks that the path is handed over as one argument and not split.
        const QStringList command{ QStringLiteral("/path/to/a script.sh") };
        const std::optional<Terminal::Launch> launch = Terminal::find(command, environment);
        if (program.isEmpty()) {
            QVERIFY(!launch);
            return;
        }
        QVERIFY(launch);
        QCOMPARE(launch->program, root.filePath(QStringLiteral("bin/") + program));
        QCOMPARE(launch->arguments, before + command);
    }

    void scriptTexts()
    {
        const QString script = ClaudeDriver::signInScript(QStringLiteral("/home/a b/it's/claude"));
        // Inside single quotes the shell has no escape, so it's becomes it'\''s: close the quote,
        // add an escaped one, open it again. The command is looked up as the sixth line, so adding
        // a line above it in the script breaks this check.
        QCOMPARE(script.split(QLatin1Char('\n')).value(5), QStringLiteral("'/home/a b/it'\\''s/claude' auth login"));
        // The shell runs it as one word.
        const QString path = work->filePath(QStringLiteral("quoted.sh"));
        // Lets a real shell split the line. "set --" turns the words into positional parameters,
        // so $# counts them: the path, auth and login make 3, and $1 is the path with its quote
        // intact.
        makeExecutable(path,
            (QStringLiteral("#!/bin/sh\nset -- ") + script.split(QLatin1Char('\n')).value(5)
                + QStringLiteral("\necho \"$#:$1\"\n"))
                .toUtf8());
        QProcess shell;
        shell.start(path);
        QVERIFY(shell.waitForFinished(10000));
        QCOMPARE(shell.readAllStandardOutput(), QByteArray("3:/home/a b/it's/claude\n"));

        const QStringList setUp = ClaudeDriver::setUpScript(QStringLiteral("INSTALL")).split(QLatin1Char('\n'));
        QCOMPARE(setUp.value(0), QStringLiteral("#!/bin/bash -l"));
        // The chain stops at the first part that succeeds, so the installer runs only if claude is
        // neither in .local/bin nor on the PATH.
        QCOMPARE(setUp.value(4),
            QStringLiteral("[ -x \"$HOME/.local/bin/claude\" ] || command -v claude >/dev/null || INSTALL"));
        QCOMPARE(setUp.value(8), QStringLiteral("\"$CL\" auth login"));
    }
};

// Runs the tests with an event loop but without a display. The .moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestClaudeInstall)
#include "tst_claude_install.moc"
