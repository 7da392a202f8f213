// The set-up flows on the model: permissions (nothing to grant on Linux), installing Claude Code
// and repairing its sign-in with the held send carried on, the brief for Claude, and the own
// profile with its site sign-ins.
#include "Browser/BrowserError.h"
#include "Core/NeedsYouStore.h"
#include "Core/Settings.h"
#include "Driver/DriverClient.h"
#include "FakeClaude.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "ModelRig.h"
#include "Posting/BrowserProfile.h"
#include "Posting/ClaudeSetup.h"
#include "Posting/Permissions.h"
#include "Posting/PostingContext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>
#include <stdexcept>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Waits on a child (those with a token) last until it ends; every other wait passes at once.
class ChildSleeper : public Sleeper {
public:
    // Counts only the waits made without a token, so a test can tell how many times a polling loop
    // paused. aRepairThatNeverSucceeds compares it with 100.
    int pauses = 0;
    QCoro::Task<void> sleep(std::chrono::milliseconds, const CancellationToken* token = nullptr) override
    {
        // Returning without suspending lets a loop of pauses run as fast as its real child
        // processes allow, while the count still records each round.
        if (!token) {
            ++pauses;
            co_return;
        }
        // Looks at the token every 10 ms, at most 1000 times, so a child that hangs is held for
        // about ten seconds and not for the length the caller asked for. The loop hands control
        // back to the event loop between looks, which the child's own signals need.
        for (int look = 0; look < 1000 && !token->isCancelled(); ++look)
            co_await QCoro::sleepFor(10ms);
        // Two ways out of the loop have to be told apart: a cancelled token throws, as an
        // interrupted wait, while 1000 looks without a cancel return normally, as a wait that ran
        // its full time.
        if (token->isCancelled())
            throw CancelledError();
    }
};

// A browser session that answers each page from the test's table and notes what it was asked.
class ScriptedSession : public StartableBrowserSession {
public:
    // An address with no entry shows "Home feed", so a test lists only the pages that should look
    // different.
    QMap<QString, QString> pageText; // address -> text shown
    // Holds either the word "start" or one whole page address. The step that matches it throws
    // BrowserError::notFound, and the others go through.
    QString failOn;
    // Outlives the session, which the code under test drops when done.
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();

    QString label() const override { return QStringLiteral("scripted"); }
    QCoro::Task<void> start() override
    {
        // Noted before the failure check, so a start that throws still appears in the list.
        calls->append(QStringLiteral("start"));
        if (failOn == u"start")
            throw BrowserError::notFound(QStringLiteral("no browser"));
        co_return;
    }
    QCoro::Task<void> open(QUrl url) override
    {
        // Noted before the check as well. When the open fails, m_url keeps the previous page,
        // because it is set only after the check has passed.
        calls->append(QStringLiteral("open ") + url.toString());
        if (url.toString() == failOn)
            throw BrowserError::notFound(QStringLiteral("page gone"));
        m_url = url.toString();
        co_return;
    }
    QCoro::Task<PageSnapshot> snapshot() override
    {
        PageSnapshot snapshot;
        snapshot.url = m_url;
        snapshot.text = pageText.value(m_url, QStringLiteral("Home feed"));
        co_return snapshot;
    }
    QCoro::Task<void> click(PageRef) override { co_return; }
    QCoro::Task<void> type(PageRef, QString) override { co_return; }
    QCoro::Task<QByteArray> screenshot() override { co_return QByteArray(); }
    QCoro::Task<void> close() override
    {
        calls->append(QStringLiteral("close"));
        co_return;
    }

private:
    // The last page that opened without failing. snapshot() uses it both as the reported address
    // and as the key into pageText.
    QString m_url;
};

// Runs the model's task, moving the model's clock past each page's settling wait.
void runPastWaits(ModelRig& rig, QCoro::Task<void> task)
{
    // Set by the wrapper coroutine through a reference, so it has to stay in this frame while the
    // wait below runs.
    bool done = false;
    // The task and the flag go in as parameters, not captures. A coroutine keeps its parameters in
    // its own frame, whereas captures live in the lambda object, a temporary that is gone after
    // this statement while the coroutine may still be suspended.
    auto watched = [](QCoro::Task<void> inner, bool& flag) -> QCoro::Task<void> {
        co_await std::move(inner);
        flag = true;
    }(std::move(task), done);
    // Keeps the event loop turning, which lets the task resume between looks. qWaitFor gives up
    // after its default of five seconds of real time, however far the model's clock has moved.
    QVERIFY(QTest::qWaitFor([&] {
        // Moves the clock only when something is waiting for those two seconds. A check of three
        // pages therefore takes several rounds, and time is not pushed on while the task is busy
        // elsewhere.
        if (rig.sleeper->waitingFor(2s))
            rig.sleeper->advance(2s);
        return done;
    }));
}

} // namespace

// Runs Permissions, ClaudeSetup and BrowserProfile against a real AppModel with fakes around it.
// init() builds everything anew before each test and cleanup() takes it down; the hooks write what
// the code did into sent, toasts and driverResets, which the tests then compare.
class TestPostingSetup : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    std::unique_ptr<ModelRig> rig;
    std::unique_ptr<FakeClaude> fake;
    // The only directory on the PATH handed to the Claude driver, so a test decides which programs
    // can be found by adding or removing files here.
    std::unique_ptr<QTemporaryDir> bin;
    std::shared_ptr<ChildSleeper> childSleeper;
    // Refers to setup through a hook, while setup holds a plain pointer to this object. That
    // pointer decides the order in cleanup().
    std::unique_ptr<Permissions> permissions;
    std::unique_ptr<ClaudeSetup> setup;
    // What the parts work on: the model's inputs and the rig's services, as the service lends them.
    PostingContext posting;
    // Filled by the sendApproved hooks of both permissions and setup, so a held send that was
    // carried on twice would show as two entries.
    QList<HeldSend> sent;
    // Every toast text in the order shown, not only the current one, so a test can check a whole
    // sequence.
    QStringList toasts;
    int driverResets = 0;
    // Read by the hasSendable hook at the time of the call, so a test can change it after setup
    // has been built.
    bool sendable = false;

    // Built anew on each call of the hook. The tests for a failed install take this result and
    // change single fields of it.
    ClaudeDriver::Context context()
    {
        ClaudeDriver::Context ctx;
        ctx.home = QDir::homePath();
        ctx.settings = rig->settings;
        ctx.keychain = rig->keychain;
        ctx.clipboard = QGuiApplication::clipboard();
        ctx.sleeper = childSleeper;
        ctx.scriptDir = rig->dir.filePath(QStringLiteral("scripts"));
        ctx.desktop = rig->desktop;
        ctx.environment = fake->environment(QProcessEnvironment::systemEnvironment());
        // Inserted after the fake's environment has been applied, so it replaces whatever PATH
        // came from there or from the system. Terminals installed on the test machine stay out of
        // the search.
        ctx.environment.insert(QStringLiteral("PATH"), bin->path());
        // Stands in for the real installer by linking the fake program to ~/.local/bin/claude. The
        // && makes a directory that cannot be created fail the whole command, and -f lets the link
        // replace one that is already there.
        ctx.installCommand = QStringLiteral("mkdir -p \"$HOME/.local/bin\" && ln -sf ")
            + QStringLiteral(FAKE_CLAUDE_PATH) + QStringLiteral(" \"$HOME/.local/bin/claude\"");
        return ctx;
    }

    AppModel& model() { return rig->model(); }

    void removeClaude() { QFile::remove(fake->path); }

    void openItem(NeedsYou::Kind kind)
    {
        model().needsYouStore().add(
            NeedsYou(kind, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("detail"), model().now()));
    }

    // Counts instead of answering yes or no, so a second item of the same kind would fail a
    // comparison with 1.
    int openOf(NeedsYou::Kind kind)
    {
        int count = 0;
        for (const NeedsYou& item : model().needsYouStore().open())
            count += item.kind == kind ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    // Made once, ahead of the first init(). That function deletes everything under
    // QDir::homePath(), so the test home has to be in place by then.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void init()
    {
        // Links, scripts and sign-in marks from the previous test would otherwise carry over. The
        // directory is created again at once because the set-up code and the fake work inside it.
        QDir(QDir::homePath()).removeRecursively();
        QDir().mkpath(QDir::homePath());
        fake = std::make_unique<FakeClaude>();
        bin = std::make_unique<QTemporaryDir>();
        // An empty file with the execute bit is enough to be found by name. It is never run here:
        // the starts are recorded in rig->desktop->started.
        QFile terminal(bin->filePath(QStringLiteral("x-terminal-emulator")));
        QVERIFY(terminal.open(QIODevice::WriteOnly));
        terminal.close();
        terminal.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        childSleeper = std::make_shared<ChildSleeper>();
        sent.clear();
        toasts.clear();
        driverResets = 0;
        sendable = false;
        rig = std::make_unique<ModelRig>();
        // The application's real clipboard, so the tests can read back what was copied.
        rig->services.clipboard = QGuiApplication::clipboard();
        rig->make();
        posting = PostingContext();
        // Comes from the model, so it can only be filled after rig->make().
        posting.inputs = model().postingInputs();
        posting.settings = rig->services.settings;
        posting.keychain = rig->services.keychain;
        posting.telemetry = rig->services.telemetry;
        posting.desktop = rig->services.desktop;
        posting.notifier = rig->services.notifier;
        posting.inhibitor = rig->services.inhibitor;
        posting.clipboard = rig->services.clipboard;
        // The signal also comes when a toast is taken away, and then there is no text to note. The
        // sender belongs to the rig, so the connection ends with it and each init() connects
        // again.
        connect(&model().notices(), &NoticeState::toastChanged, this, [this] {
            if (const std::optional<QString> toast = model().notices().toast())
                toasts.append(*toast);
        });
        Permissions::Hooks access;
        access.resetDriver = [this]() -> QCoro::Task<void> {
            ++driverResets;
            co_return;
        };
        access.sendApproved = [this](const HeldSend& held) { sent.append(held); };
        // setup does not exist yet at this point. The lambda reads the member when it is called,
        // which is what lets the two objects refer to each other.
        access.recheckClaudeSignIn = [this] { return setup->recheckClaudeSignIn(); };
        permissions = std::make_unique<Permissions>(posting, access);
        ClaudeSetup::Hooks hooks;
        hooks.context = [this] { return context(); };
        hooks.sendApproved = [this](const HeldSend& held) { sent.append(held); };
        hooks.hasSendable = [this] { return sendable; };
        // A plain pointer that owns nothing: permissions must be built before setup and must
        // outlive it.
        hooks.permissions = permissions.get();
        setup = std::make_unique<ClaudeSetup>(posting, hooks);
    }

    void cleanup()
    {
        // The order matters. setup points at permissions, and both work on the model and services
        // that the rig owns, so the users go before what they use.
        setup.reset();
        permissions.reset();
        rig.reset();
        fake.reset();
    }

    void permissionsOnLinux()
    {
        // With nothing pretended, access counts as allowed. The setting is shown at first,
        // disappears once the driver mode is installed, and comes back in that same mode as soon
        // as access is missing.
        QVERIFY(permissions->browserAccessAllowed());
        QVERIFY(permissions->showsBrowserAccess());
        model().updatePrefs([](Prefs& prefs) { prefs.driverMode = DriverMode::installed; });
        QVERIFY(!permissions->showsBrowserAccess());
        rig->settings->setValue(QStringLiteral("CVPretendNoMacAccess"), true);
        QVERIFY(!permissions->browserAccessAllowed());
        QVERIFY(permissions->showsBrowserAccess());

        permissions->allowScreenshots();
        QCOMPARE(toasts, QStringList{ QStringLiteral("Proof screenshots are already on.") });

        // Pretending, the access item stays open whatever the re-check finds.
        openItem(NeedsYou::Kind::macAccess);
        model().posting().setPendingClaudeSend(HeldSend{ 3, QStringLiteral("you"), std::nullopt });
        permissions->allowBrowserAccess();
        QVERIFY(rig->waitForEvent(QStringLiteral("mac_access_prompted")));
        // The event reports accessibility as true even while the pretend setting makes
        // browserAccessAllowed() answer false.
        QCOMPARE(rig->events().last().second[u"accessibility"].boolean(), std::optional<bool>(true));
        // Nothing signals that a re-check left things alone, so the test gives it 50 ms to do
        // wrong before looking.
        QTest::qWait(50);
        QCOMPARE(openOf(NeedsYou::Kind::macAccess), 1);
        QVERIFY(sent.isEmpty());

        // Access there: the item goes, the driver starts afresh and the held send runs once.
        rig->settings->setValue(QStringLiteral("CVPretendNoMacAccess"), false);
        // Opened as a control: the pass below must settle the access item without touching this
        // one.
        openItem(NeedsYou::Kind::claude);
        // Taken just before the re-check, so the comparison with version + 1 shows that the pass
        // changed the log exactly once.
        const int version = model().posting().logVersion();
        await(setup->recheckClaudeSignIn());
        QCOMPARE(openOf(NeedsYou::Kind::macAccess), 0);
        QCOMPARE(model().posting().logVersion(), version + 1);
        QCOMPARE(driverResets, 1);
        // All three fields must arrive unchanged, and the list must hold one entry, which rules
        // out a second send in the same pass.
        QCOMPARE(sent, (QList<HeldSend>{ HeldSend{ 3, QStringLiteral("you"), std::nullopt } }));
        QCOMPARE(model().posting().pendingClaudeSend(), std::nullopt);
        QCOMPARE(toasts.last(), QStringLiteral("Thanks. Corvane can use your browser now."));
        // Only the access step ran in that pass: the Claude item was not looked at.
        QCOMPARE(openOf(NeedsYou::Kind::claude), 1);
        // No process of the fake was started, so the pass ended before asking Claude for its
        // sign-in status.
        QVERIFY(fake->starts().isEmpty());
    }

    void setUpInstallsSignsInAndSendsTheHeldSend()
    {
        removeClaude();
        // Has the fake's login complete the sign-in by itself. Tests without this script create
        // the signed-in file when they want the repair to succeed.
        fake->script(QJsonObject{ { QStringLiteral("login"), QJsonObject{ { QStringLiteral("signIn"), true } } } });
        openItem(NeedsYou::Kind::claudeSetup);
        const HeldSend held{ 5, QStringLiteral("auto"), QStringLiteral("p1") };
        model().posting().setPendingClaudeSend(held);
        // Switched off first, so that the check after the press proves that setting up Claude
        // turns it on again.
        model().updatePrefs([](Prefs& prefs) { prefs.useClaude = false; });

        setup->setUpClaude();
        QVERIFY(model().prefs().useClaude);
        // Checked with no event loop turn in between: the flag has to be set before the install
        // first suspends, or a second press could start another one.
        QVERIFY(model().posting().claudeInstalling());
        setup->setUpClaude(); // a second press while installing does nothing

        // Install, status check and login run as real child processes, hence up to ten seconds.
        // Once the send has arrived, the remaining state can be compared directly.
        QTRY_COMPARE_WITH_TIMEOUT(sent, QList<HeldSend>{ held }, 10000);
        QVERIFY(!model().posting().claudeInstalling());
        QVERIFY(!model().posting().claudeFixing());
        QCOMPARE(openOf(NeedsYou::Kind::claudeSetup), 0);
        QCOMPARE(openOf(NeedsYou::Kind::claude), 0);
        QCOMPARE(model().posting().pendingClaudeSend(), std::nullopt);
        // Comparing the full list also covers the second press: had it started anything, the
        // installing text would appear twice.
        QCOMPARE(toasts,
            (QStringList{ QStringLiteral("Installing Claude on this computer. It takes about a minute."),
                QStringLiteral("Approve Claude in your browser. Claude's sign-in ran out. A claude.ai tab opened: "
                               "press Authorize and Corvane carries on by itself."),
                QStringLiteral("Claude is signed in again. Sending your approved replies now.") }));
        // The last event may be recorded after the send, so it is waited for before the names are
        // compared.
        QVERIFY(rig->waitForEvent(QStringLiteral("claude_signin_fix_finished")));
        QCOMPARE(rig->eventNames(),
            (QStringList{ QStringLiteral("claude_install_started"), QStringLiteral("claude_install_finished"),
                QStringLiteral("claude_signin_fix_started"), QStringLiteral("claude_signin_fix_finished") }));
        // Index 2 is claude_signin_fix_started. Its "by" value is the one carried in the held
        // send, which shows that the repair was started on behalf of that send.
        QCOMPARE(rig->events().value(2).second[u"by"].string(), std::optional<QString>(QStringLiteral("auto")));
        QCOMPARE(rig->events().value(3).second[u"ok"].boolean(), std::optional<bool>(true));
        // The program was removed at the beginning, so its first start can only follow the
        // install, and that start is a status check, not a login.
        QCOMPARE(fake->starts().value(0).value(QLatin1String("mode")).toString(), QStringLiteral("status"));
    }

    void aFailedInstallOpensTheTerminal()
    {
        removeClaude();
        openItem(NeedsYou::Kind::claudeSetup);
        model().posting().setPendingClaudeSend(HeldSend{ std::nullopt, QStringLiteral("you"), std::nullopt });
        ClaudeSetup::Hooks hooks;
        hooks.context = [this] {
            ClaudeDriver::Context ctx = context();
            // Any exit code other than zero marks the install as failed, and nothing is linked.
            ctx.installCommand = QStringLiteral("exit 4");
            return ctx;
        };
        hooks.sendApproved = [this](const HeldSend& held) { sent.append(held); };
        hooks.permissions = permissions.get();
        // A second ClaudeSetup on the same posting context. It reads and writes the same model
        // state as setup, so the flags and items checked below are shared.
        ClaudeSetup failing(posting, hooks);
        failing.setUpClaude();
        QTRY_VERIFY_WITH_TIMEOUT(!model().posting().claudeInstalling(), 10000);
        QCOMPARE(toasts.last(),
            QStringLiteral("Claude didn't install by itself, so a terminal window opened to finish it. Follow it, then "
                           "come back."));
        QCOMPARE(rig->desktop->started.size(), 1);
        QCOMPARE(rig->desktop->started.value(0).first, bin->filePath(QStringLiteral("x-terminal-emulator")));
        // The script is the second argument given to the terminal, at index 1.
        QVERIFY(rig->desktop->started.value(0).second.value(1).endsWith(QStringLiteral("/Corvane-Set-up-Claude.sh")));
        // The set-up waits for the user: the item and the held send stay.
        QCOMPARE(openOf(NeedsYou::Kind::claudeSetup), 1);
        QVERIFY(model().posting().pendingClaudeSend().has_value());
        QVERIFY(rig->waitForEvent(QStringLiteral("claude_install_finished")));
        QCOMPARE(rig->events().last().second[u"ok"].boolean(), std::optional<bool>(false));

        // Once the terminal has installed it, coming back finishes the set-up.
        QVERIFY(QFile::link(QStringLiteral(FAKE_CLAUDE_PATH), fake->path));
        // An empty file at this path is all it takes for the fake to count as signed in.
        QFile signedIn(fake->signedInFile());
        QVERIFY(signedIn.open(QIODevice::WriteOnly));
        signedIn.close();
        await(failing.recheckClaudeSignIn());
        QCOMPARE(openOf(NeedsYou::Kind::claudeSetup), 0);
        // The send may follow after the awaited re-check has returned, so its arrival is polled
        // for.
        QTRY_COMPARE(sent.size(), 1);
    }

    // With no terminal program on the computer, nothing claims a window opened: the command that
    // finishes the set-up (or the sign-in) is put on the clipboard and shown whole, with what it is
    // for, until the user closes it (not in a toast, which would cut it and go), in place of the
    // toast from before it.
    void withNoTerminalTheCommandIsShown()
    {
        removeClaude();
        // Takes away the one terminal that init() put on the PATH.
        QVERIFY(QFile::remove(bin->filePath(QStringLiteral("x-terminal-emulator"))));
        ClaudeSetup::Hooks hooks;
        hooks.context = [this] {
            ClaudeDriver::Context ctx = context();
            ctx.installCommand = QStringLiteral("exit 4");
            // A terminal can also be named by the environment. Without removing these two
            // variables, the result would depend on the desktop the test runs on.
            ctx.environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
            ctx.environment.remove(QStringLiteral("TERMINAL"));
            return ctx;
        };
        hooks.sendApproved = [this](const HeldSend& held) { sent.append(held); };
        hooks.permissions = permissions.get();
        ClaudeSetup failing(posting, hooks);
        failing.setUpClaude();
        QTRY_VERIFY_WITH_TIMEOUT(!model().posting().claudeInstalling(), 10000);
        const QString script = rig->dir.filePath(QStringLiteral("scripts/Corvane-Set-up-Claude.sh"));
        // The path is wrapped in single quotes so that the shell reads it as one word even when it
        // contains spaces.
        QCOMPARE(model().posting().handCommand(),
            std::optional(HandCommand{
                QStringLiteral("Claude didn't install by itself, and Corvane found no terminal program to finish it "
                               "in. Open a terminal, run this command (it's copied), then come back:"),
                QLatin1Char('\'') + script + QLatin1Char('\'') }));
        QCOMPARE(QGuiApplication::clipboard()->text(), QLatin1Char('\'') + script + QLatin1Char('\''));
        QVERIFY(rig->desktop->started.isEmpty());
        // The command given to the user is just the path of the script, so it works only when the
        // file has its execute bit.
        QVERIFY(QFileInfo(script).isExecutable());

        // Installed, the sign-in button while a repair waits says the same of its own script.
        QVERIFY(QFile::link(QStringLiteral(FAKE_CLAUDE_PATH), fake->path));
        // The first press starts a repair and shows its toast. The second one, made while
        // claudeFixing() is true, goes to the terminal route and so ends in the hand command.
        setup->signInToClaude();
        QVERIFY(model().posting().claudeFixing());
        QVERIFY(model().notices().toast()->startsWith(QStringLiteral("Approve Claude in your browser")));
        setup->signInToClaude();
        // The command takes the place of the toast from before it.
        QCOMPARE(model().notices().toast(), std::nullopt);
        QCOMPARE(model().posting().handCommand(),
            std::optional(HandCommand{
                QStringLiteral("Corvane found no terminal program to sign in to Claude in. Open a terminal, run this "
                               "command (it's copied), then come back here:"),
                QLatin1Char('\'') + rig->dir.filePath(QStringLiteral("scripts/Corvane-Sign-in-to-Claude.sh"))
                    + QLatin1Char('\'') }));
        QVERIFY(rig->desktop->started.isEmpty());
        // Lets the waiting repair find a sign-in and finish, so that it is not still running when
        // cleanup() destroys setup.
        QFile signedIn(fake->signedInFile());
        QVERIFY(signedIn.open(QIODevice::WriteOnly));
        signedIn.close();
        QTRY_VERIFY_WITH_TIMEOUT(!model().posting().claudeFixing(), 30000);
    }

    void aRepairThatNeverSucceeds()
    {
        // Says there are approved replies ready to go. The list of sends must still be empty at
        // the end, because the sign-in never succeeds here.
        sendable = true;
        setup->signInToClaude();
        QVERIFY(model().posting().claudeFixing());
        // While it waits, the button opens the terminal sign-in instead.
        setup->signInToClaude();
        QCOMPARE(toasts.last(), QStringLiteral("Sign in to Claude in the window that opened, then come back here."));
        QVERIFY(
            rig->desktop->started.value(0).second.value(1).endsWith(QStringLiteral("/Corvane-Sign-in-to-Claude.sh")));
        // A hundred real status checks: about ten seconds on a quiet machine, far more on a busy one.
        QTRY_VERIFY_WITH_TIMEOUT(!model().posting().claudeFixing(), 180000);
        // The pauses themselves take no time, so the count is what proves the limit: the repair
        // gives up after 100 rounds.
        QCOMPARE(childSleeper->pauses, 100);
        QCOMPARE(toasts.last(),
            QStringLiteral(
                "Claude still needs signing in. Press Sign In to Claude in Review. Your approvals are kept."));
        QVERIFY(sent.isEmpty());
    }

    void automaticRepairsAreSpacedOut()
    {
        fake->script(QJsonObject{ { QStringLiteral("login"), QJsonObject{ { QStringLiteral("signIn"), true } } } });
        // The second field separates the two cases below: "auto" is held back for a while after a
        // repair, "you" is not.
        const HeldSend automatic{ std::nullopt, QStringLiteral("auto"), std::nullopt };
        setup->fixClaudeSignIn(automatic);
        QTRY_VERIFY_WITH_TIMEOUT(!model().posting().claudeFixing(), 10000);
        QCOMPARE(sent.size(), 1);
        // Undoes the sign-in, so that the next call would have something to repair and a refusal
        // can only come from the spacing.
        QFile::remove(fake->signedInFile());

        // Ten minutes on the model's clock is still too soon for an automatic repair, and the flag
        // stays false straight after the call.
        rig->sleeper->advance(600s);
        setup->fixClaudeSignIn(automatic);
        QVERIFY(!model().posting().claudeFixing());
        // The user's own send starts one at once.
        setup->fixClaudeSignIn(HeldSend{ std::nullopt, QStringLiteral("you"), std::nullopt });
        QVERIFY(model().posting().claudeFixing());
        QTRY_VERIFY_WITH_TIMEOUT(!model().posting().claudeFixing(), 10000);

        // Signed in while paused: the held send is dropped, the user is told to press Send.
        model().posting().setPaused(true);
        QFile::remove(fake->signedInFile());
        // Half an hour after the user's own repair, an automatic one is accepted again. With only
        // 600 seconds it would be refused, and the paused case would not be reached.
        rig->sleeper->advance(1800s);
        setup->fixClaudeSignIn(automatic);
        QTRY_VERIFY_WITH_TIMEOUT(!model().posting().claudeFixing(), 10000);
        // The two sends are the first automatic one and the user's own. The third repair succeeds
        // but adds nothing, because posting is paused.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(toasts.last(), QStringLiteral("Claude is signed in again. Press Send to post your approved replies."));
    }

    void askClaudeCopiesTheBrief()
    {
        const NeedsYou item(NeedsYou::Kind::captcha, QStringLiteral("lead-1"), Site::reddit,
            QStringLiteral("https://www.reddit.com/r/a/comments/1/x"), QStringLiteral("A captcha."), model().now());
        setup->askClaude(item);
        // The expected text comes from the same item, so this checks that the brief reaches the
        // clipboard whole with the right app name, without fixing its wording here.
        QCOMPARE(QGuiApplication::clipboard()->text(), item.claudeBrief(QStringLiteral("Corvane for Linux")));
        QCOMPARE(rig->desktop->opened, QList<QUrl>{ QUrl(QStringLiteral("https://claude.ai/new")) });
        QCOMPARE(toasts.last(), QStringLiteral("Brief copied. Paste it into Claude (Ctrl+V)."));
    }

    void signInCheck()
    {
        // Only needed as a reference to pass through the hooks. The scripted session ignores it,
        // so the path does not have to exist.
        DriverClient driver(DriverMode::installed, QStringLiteral("/nonexistent"), QString(), false);
        auto calls = std::make_shared<QStringList>();
        BrowserProfile::Hooks hooks;
        hooks.ensureDriver = [&driver]() -> DriverClient& { return driver; };
        hooks.makeSession = [calls](DriverClient&, const BrowserChoice&) {
            // Emptied for each new session, so index 0 is always the start of the latest check and
            // index 1 its first page.
            calls->clear();
            auto made = std::make_unique<ScriptedSession>();
            made->calls = calls;
            made->pageText.insert(
                QStringLiteral("https://www.linkedin.com/feed/"), QStringLiteral("Sign in to LinkedIn"));
            made->pageText.insert(QStringLiteral("https://www.instagram.com/"), QStringLiteral("Verify you are human"));
            return std::unique_ptr<StartableBrowserSession>(std::move(made));
        };
        BrowserProfile profile(posting, hooks);
        model().updatePrefs([](Prefs& prefs) {
            prefs.enabledSites = { Site::reddit, Site::x, Site::linkedin, Site::instagram };
        });
        runPastWaits(*rig, profile.checkSignIns());
        // Reddit shows the default text and counts as signed in, LinkedIn asks for a sign-in and
        // counts as signed out, and the human check on Instagram does not count as signed out. X
        // is enabled but gets no entry outside practice mode.
        QCOMPARE(model().prefs().signedIn,
            (QMap<QString, QString>{ { QStringLiteral("reddit"), QStringLiteral("signed in") },
                { QStringLiteral("linkedin"), QStringLiteral("signed out") },
                { QStringLiteral("instagram"), QStringLiteral("signed in") } }));
        QVERIFY(model().prefs().signedInCheckedAt.has_value());
        // The model's clock moves only when it is advanced, so the time of the check can be
        // compared exactly.
        QCOMPARE(*model().prefs().signedInCheckedAt, model().now());
        QCOMPARE(calls->last(), QStringLiteral("close"));

        // Practice mode: Reddit and X on the practice pages only.
        model().updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        runPastWaits(*rig, profile.checkSignIns());
        // The answers are replaced as a whole: the LinkedIn and Instagram entries from the check
        // before are gone.
        QCOMPARE(model().prefs().signedIn,
            (QMap<QString, QString>{ { QStringLiteral("reddit"), QStringLiteral("test_user (practice page)") },
                { QStringLiteral("x"), QStringLiteral("test_user (practice page)") } }));
        QCOMPARE(calls->value(1), QStringLiteral("open http://127.0.0.1:8799/r/SaaS/comments/check/signin"));
        // Where posting has the practice pages elsewhere, the check goes there too.
        PostingContext movedPages = posting;
        // Only the base address changes. The path after it must stay the same, as the comparison
        // below shows.
        movedPages.parts.practiceBase = QUrl(QStringLiteral("http://127.0.0.1:9123"));
        BrowserProfile elsewhere(movedPages, hooks);
        runPastWaits(*rig, elsewhere.checkSignIns());
        QCOMPARE(calls->value(1), QStringLiteral("open http://127.0.0.1:9123/r/SaaS/comments/check/signin"));

        // A page that cannot be opened ends the check and keeps the earlier answers.
        const QMap<QString, QString> before = model().prefs().signedIn;
        hooks.makeSession = [](DriverClient&, const BrowserChoice&) {
            auto made = std::make_unique<ScriptedSession>();
            // This is the X page, which comes after Reddit has already opened. The failure
            // therefore also shows that answers gathered halfway are not written.
            made->failOn = QStringLiteral("http://127.0.0.1:8799/x/check/status/1");
            return std::unique_ptr<StartableBrowserSession>(std::move(made));
        };
        BrowserProfile failing(posting, hooks);
        runPastWaits(*rig, failing.checkSignIns());
        QCOMPARE(model().prefs().signedIn, before);
        QVERIFY(toasts.last().startsWith(QStringLiteral("Couldn't check: ")));
        QVERIFY(toasts.last().endsWith(QStringLiteral("page gone")));
        QVERIFY(model().notices().toastIsError());
    }

    // Making the own profile: through a session on it that is started and closed; a driver that
    // cannot be had, or a browser that will not start, is said as an error and made nothing.
    void makingTheOwnProfile()
    {
        DriverClient driver(DriverMode::installed, QStringLiteral("/nonexistent"), QString(), false);
        // This flag and failOn are captured by reference and read at each call, so a single
        // profile object can go through all three cases.
        bool driverMissing = false;
        QString failOn;
        std::shared_ptr<QStringList> calls;
        BrowserProfile::Hooks hooks;
        hooks.ensureDriver = [&]() -> DriverClient& {
            // Deliberately not a BrowserError: the message of any standard exception has to reach
            // the toast as well.
            if (driverMissing)
                throw std::runtime_error("cua-driver is missing");
            return driver;
        };
        hooks.makeSession = [&](DriverClient&, const BrowserChoice& choice) {
            auto session = std::make_unique<ScriptedSession>();
            session->failOn = failOn;
            calls = session->calls;
            // Puts the name of the chosen profile ahead of the session's own notes, so the list
            // reads name, start and, at the end, close.
            calls->append(choice.name());
            return std::unique_ptr<StartableBrowserSession>(std::move(session));
        };
        BrowserProfile profile(posting, hooks);

        await(profile.createProfile());
        QCOMPARE(calls->first(), QStringLiteral("Corvane"));
        // mid() gives an empty list when there is no second entry, so a missing start fails the
        // comparison instead of reading out of range.
        QCOMPARE(calls->mid(1, 1), QStringList{ QStringLiteral("start") });
        QVERIFY(calls->last().startsWith(QStringLiteral("close")));
        QCOMPARE(toasts.last(), QStringLiteral("Corvane profile created. Now sign in to the sites you post on."));
        QVERIFY(!model().notices().toastIsError());

        failOn = QStringLiteral("start");
        await(profile.createProfile());
        QVERIFY(toasts.last().startsWith(QStringLiteral("Couldn't create the profile: ")));
        QVERIFY(toasts.last().endsWith(QStringLiteral("no browser")));
        QVERIFY(model().notices().toastIsError());

        driverMissing = true;
        // Cleared so that a null pointer afterwards proves that makeSession was not reached once
        // the driver could not be had.
        calls.reset();
        await(profile.createProfile());
        QVERIFY(!calls);
        QCOMPARE(toasts.last(), QStringLiteral("Couldn't create the profile: cua-driver is missing"));
        QVERIFY(model().notices().toastIsError());
    }

    void openingASignInPage()
    {
        DriverClient driver(DriverMode::installed, QStringLiteral("/nonexistent"), QString(), false);
        BrowserProfile::Hooks hooks;
        hooks.ensureDriver = [&driver]() -> DriverClient& { return driver; };
        // One name for each session made. Comparing it with a single "Corvane" further down also
        // shows that the refused file address made none.
        QStringList made;
        hooks.makeSession = [&made](DriverClient&, const BrowserChoice& choice) {
            made.append(choice.name());
            return std::unique_ptr<StartableBrowserSession>(std::make_unique<ScriptedSession>());
        };
        BrowserProfile profile(posting, hooks);
        const QString page = QStringLiteral("https://www.reddit.com/login");

        await(profile.openToSignIn(QStringLiteral("file:///etc/passwd")));
        QCOMPARE(toasts.last(), QStringLiteral("Only a web page (http or https) can be opened to sign in."));

        // The own profile, not made yet: made first, then its browser opens on the page.
        qputenv("PATH", bin->path().toUtf8());
        QFile chromium(bin->filePath(QStringLiteral("chromium")));
        QVERIFY(chromium.open(QIODevice::WriteOnly));
        chromium.close();
        chromium.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        await(profile.openToSignIn(page));
        QCOMPARE(made, QStringList{ QStringLiteral("Corvane") });
        // The last two toasts in order: the profile is made before the browser opens on the
        // sign-in page.
        QCOMPARE(toasts.mid(toasts.size() - 2),
            (QStringList{ QStringLiteral("Corvane profile created. Now sign in to the sites you post on."),
                QStringLiteral("Sign in, then close that window. Corvane remembers it.") }));
        QCOMPARE(rig->desktop->started.last().first, bin->filePath(QStringLiteral("chromium")));
        // The data directory keeps this browser on the own profile, apart from the user's everyday
        // one, and the page comes last as a plain argument.
        QCOMPARE(rig->desktop->started.last().second,
            (QStringList{ QStringLiteral("--user-data-dir=") + BrowserProfile::profileDir(),
                QStringLiteral("--no-first-run"), page }));
        QCOMPARE(BrowserProfile::profileDir(),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                + QStringLiteral("/Corvane/CuaDriver/BrowserProfiles/Corvane"));

        // An everyday browser gets the page as it is.
        QFile brave(bin->filePath(QStringLiteral("brave-browser")));
        QVERIFY(brave.open(QIODevice::WriteOnly));
        brave.close();
        brave.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        model().updatePrefs(
            [](Prefs& prefs) { prefs.browser = BrowserChoice::existing(QStringLiteral("Brave Browser")); });
        await(profile.openToSignIn(page));
        // Just the page, with no profile directory, so the browser opens it in the user's own
        // profile.
        QCOMPARE(rig->desktop->started.last(),
            qMakePair(bin->filePath(QStringLiteral("brave-browser")), QStringList{ page }));
        QCOMPARE(toasts.last(), QStringLiteral("Sign in there, then come back and press Check sign-ins."));

        // No browser that can run the own profile.
        QFile::remove(bin->filePath(QStringLiteral("chromium")));
        model().updatePrefs(
            [](Prefs& prefs) { prefs.browser = BrowserChoice::corvaneProfile(QStringLiteral("Corvane")); });
        await(profile.openToSignIn(page));
        QCOMPARE(toasts.last(),
            QStringLiteral("Install Google Chrome, Microsoft Edge or Chromium to use the Corvane profile."));
    }

    void anEverydayBrowserPostKeepsItsWindowFields()
    {
        DriverClient driver(DriverMode::installed, QStringLiteral("/nonexistent"), QString(), false);
        const auto clock = std::make_shared<SystemClock>();
        ClaudePost post(Site::reddit, QStringLiteral("https://www.reddit.com/r/a"), QStringLiteral("hi"),
            QStringLiteral("Brave Browser \u00B7 your profile"), QStringLiteral("/p.png"));
        const std::optional<ClaudePost> same = await(BrowserProfile::inCorvaneWindow(
            post, BrowserChoice::existing(QStringLiteral("Brave Browser")), driver, clock));
        // Checked before the fields are read, because the optional is empty when there is no
        // window to post with.
        QVERIFY(same);
        QCOMPARE(same->windowPid, std::nullopt);
        QCOMPARE(same->windowID, std::nullopt);
        // The own window cannot be opened without a driver: nothing to post with.
        QCOMPARE(await(BrowserProfile::inCorvaneWindow(
                           post, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")), driver, clock))
                     .has_value(),
            false);
    }
};

// The clipboard needs a GUI application object, which QTEST_MAIN creates when the test is built
// with Qt Gui; the guiless variant would not do.
QTEST_MAIN(TestPostingSetup)
#include "tst_posting_setup.moc"
