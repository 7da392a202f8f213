#include "DemoLauncher.h"

#include "Browser/URLPolicy.h"
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "DemoAccount.h"
#include "FakeAccount.h"
#include "FakeWebService.h"
#include "Model/SupportFiles.h"
#include "PracticeServer.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdio>

namespace corvane::demo {

namespace {

// One name ties together the settings, the Keychain service and the support folder that
// startAfresh() deletes, so all of them have to use this constant.
const QString profile = QStringLiteral("Demo");
// Practice mode talks to the service's staging deployment.
const QString keyAccount = QStringLiteral("api-key-staging");

void say(const QString& line)
{
    // Flushed at once because stdout is buffered when it goes to a pipe or file, and the
    // application writes to the same output: without this the demo's lines could appear after
    // later ones of the child.
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

bool number(const QString& text, int low, int high, int* out)
{
    // toInt() gives 0 for text that isn't a number, and 0 is a valid port here, so only the flag
    // can tell "0" from "abc". The caller's variable is written on success alone.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Built outside the coroutine: brace lists in a coroutine body miscompile with GCC 12.
QStringList keyAccounts()
{
    return QStringList{ keyAccount };
}

void makePrivate(const QString& path)
{
    // mkpath() also creates missing parents, but the owner-only permissions go to the last folder
    // alone. That is why writeSettings() calls this for the home folder and again for each folder
    // inside it.
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

QString DemoLauncher::usage()
{
    // The defaults named in this text are typed in, not read from Options, so a changed default
    // has to be changed here too.
    return QStringLiteral(
        "usage: corvane-demo [--help] [--app PATH] [--home DIR] [--port N] [--practice-port N] [--signed-out] "
        "[--fresh] [--leads N]\n"
        "  --help, -h          print this and exit\n"
        "  --app PATH          the corvane program (default: the one built beside this demo)\n"
        "  --home DIR          where the demo keeps its settings and data (default: ~/.local/share/corvane-demo)\n"
        "  --port N            the local web service's port (default: any free one)\n"
        "  --practice-port N   the practice pages' port (default: 8799; 0: any free one)\n"
        "  --signed-out        start signed out instead of signed in to the demo account\n"
        "  --fresh             start over: the demo account as first seeded, no practice posts, and Corvane's\n"
        "                      demo settings and data cleared (otherwise all of it is kept from the last run)\n"
        "  --leads N           seed N more people waiting for review (on a first run or with --fresh)\n");
}

// Gives no options and fills in the problem when an argument is wrong, so the pointer must be
// valid. Asking for help returns at once, before later arguments are looked at and before the
// paths are made absolute. When an option is repeated, the last one counts.
std::optional<DemoLauncher::Options> DemoLauncher::parse(const QStringList& arguments, QString* problem)
{
    Options options;
    const QString here = QCoreApplication::applicationDirPath();
    // Relative to the demo's own program, not the current folder: from /b/tools/demo this leads to
    // /b/App/corvane.
    options.app = QDir(here).filePath(QStringLiteral("../../App/corvane"));
    options.home = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                       .filePath(QStringLiteral("corvane-demo"));
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Takes the next argument and moves the loop's index past it, so the value isn't then read
        // as an option itself. Call it once per option.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments.at(++i);
        };
        int parsed = 0;
        if (argument == u"--help" || argument == u"-h") {
            options.help = true;
            return options;
        }
        if (argument == u"--signed-out") {
            options.signedOut = true;
        } else if (argument == u"--fresh") {
            options.fresh = true;
        } else if (argument == u"--app" || argument == u"--home") {
            const std::optional<QString> path = value();
            if (!path || path->isEmpty()) {
                *problem = argument + QStringLiteral(" needs a path");
                return std::nullopt;
            }
            (argument == u"--app" ? options.app : options.home) = *path;
        } else if (argument == u"--port" || argument == u"--practice-port") {
            const std::optional<QString> text = value();
            // Port 0 is accepted and means any free port. The upper limit of 65535 is what makes
            // the cast to quint16 below lossless; 70000 is refused here instead of wrapping to
            // 4464.
            if (!text || !number(*text, 0, 65535, &parsed)) {
                *problem = argument + QStringLiteral(" needs a port number");
                return std::nullopt;
            }
            (argument == u"--port" ? options.port : options.practicePort) = quint16(parsed);
        } else if (argument == u"--leads") {
            const std::optional<QString> text = value();
            if (!text || !number(*text, 0, 100000, &parsed)) {
                *problem = QStringLiteral("--leads needs a number from 0 to 100000");
                return std::nullopt;
            }
            options.extraLeads = parsed;
        } else {
            *problem = QStringLiteral("unknown argument: ") + argument;
            return std::nullopt;
        }
    }
    // A relative path counts from the folder the demo was started in. The home folder has to be
    // absolute because it becomes XDG_CONFIG_HOME and XDG_DATA_HOME, where relative paths are not
    // valid.
    options.app = QFileInfo(options.app).absoluteFilePath();
    options.home = QFileInfo(options.home).absoluteFilePath();
    return options;
}

// The password is for a person to type, so run() prints it; the key goes to the application
// through storeKey(). The fake account is told both in startServices().
DemoLauncher::DemoLauncher(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    // New for every run: nothing of the demo's sign-in is built in.
    , m_password(Keychain::randomToken(9).mid(4))
    , m_key(Keychain::randomToken(24))
{
}

DemoLauncher::~DemoLauncher()
{
    // An active timer means a change isn't on disk yet, and the timer can't fire any more once
    // this object is gone, so the write happens here.
    if (m_saveAccount.isActive())
        saveAccount();
    if (m_app && m_app->state() != QProcess::NotRunning) {
        m_app->kill();
        // Waits up to two seconds for the killed process to end, so that the QProcess isn't
        // destroyed while its child still runs.
        m_app->waitForFinished(2000);
    }
}

bool DemoLauncher::startServices()
{
    m_web = std::make_unique<test::FakeWebService>(test::FakeWebService::Transport::plain, m_options.port);
    if (m_web->port() == 0) {
        say(QStringLiteral("corvane-demo: the web service couldn't listen on port %1").arg(m_options.port));
        return false;
    }
    if (!startAccount())
        return false;
    // Done on every run, for a restored account as well as a new one, since the password and key
    // differ each time.
    m_account->requireSignIn(m_password, m_key);
    DemoAccount::serveTutorial(*m_web);
    // The demo's own update feed says this is the newest version.
    m_web->script("GET", QStringLiteral("update.json"),
        test::FakeAnswer::json("{\"version\":\"" + QCoreApplication::applicationVersion().toUtf8() + "\"}"));

    m_practice = std::make_unique<test::PracticeServer>();
    QString problem;
    // The posts share the service folder with the account file; startAccount() has already created
    // that folder with its first save.
    if (!m_practice->keepPostsIn(servicePath(QStringLiteral("practice-posts.json")), &problem)) {
        say(QStringLiteral("corvane-demo: the practice posts in %1 can't be read (%2). Start with --fresh to begin "
                           "again.")
                .arg(servicePath(QStringLiteral("practice-posts.json")), problem));
        return false;
    }
    // The root page lists the account's threads as practice mode opens them.
    m_practice->setThreads([this] {
        // Built at each call, not captured once: with --practice-port 0 the base address is known
        // only after listen() below has picked a port.
        const URLPolicy practice{ true, QUrl(m_practice->baseUrl()) };
        QList<test::PracticeServer::Thread> threads;
        for (const QList<QJsonObject>& leads : std::as_const(m_account->leads))
            for (const QJsonObject& record : leads) {
                // The try sits inside the loop so that one bad record drops only itself and the
                // rest are still listed.
                try {
                    const Lead lead = Lead::fromJson(record);
                    if (const std::optional<QUrl> page = practice.target(lead))
                        threads.append({ page->path(QUrl::FullyDecoded), lead.title.value_or(lead.id) });
                } catch (const std::exception&) {
                    // A record the application could not read either has no thread to list.
                }
            }
        return threads;
    });
    if (!m_practice->listen(m_options.practicePort)) {
        say(QStringLiteral("corvane-demo: port %1 is taken. Close what uses it (another Corvane demo?), or start "
                           "with --practice-port 0 to put the practice pages on any free port.")
                .arg(m_options.practicePort));
        return false;
    }
    connect(m_practice.get(), &test::PracticeServer::posted, this, [](const QString& path, const QString& text) {
        say(QStringLiteral("practice post on %1: %2").arg(path, text));
    });
    return true;
}

QString DemoLauncher::servicePath(const QString& name) const
{
    // An empty name gives the service folder itself, which startAfresh() relies on.
    return QDir(m_options.home).filePath(QStringLiteral("service/") + name);
}

// Has to run before startServices(), because startAccount() seeds a new account only when no
// account file exists. Only these three folders go; anything else in the home folder stays.
void DemoLauncher::startAfresh() const
{
    QDir(servicePath(QString())).removeRecursively();
    QDir(supportFolder(QDir(m_options.home).filePath(QStringLiteral("data")), profile)).removeRecursively();
    QDir(QDir(m_options.home).filePath(QStringLiteral("config/Corvane"))).removeRecursively();
}

bool DemoLauncher::startAccount()
{
    m_account = std::make_unique<test::FakeAccount>(*m_web);
    const QString path = servicePath(QStringLiteral("account.json"));
    QFile kept(path);
    if (kept.exists()) {
        QJsonParseError error;
        const QJsonDocument saved
            = kept.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(kept.readAll(), &error) : QJsonDocument();
        // A file that can't be opened or parsed arrives here as an empty object. A refusal returns
        // before the save further down, so the kept file is left as it was.
        if (!m_account->restore(saved.object())) {
            say(QStringLiteral("corvane-demo: the demo account kept in %1 can't be read. Start with --fresh to begin "
                               "again.")
                    .arg(path));
            return false;
        }
        DemoAccount::serve(*m_account);
        if (m_options.extraLeads > 0)
            say(QStringLiteral("  --leads adds people to a new demo account only; this one is kept from the last "
                               "run (--fresh starts a new one)"));
    } else {
        DemoAccount::seed(*m_account, QDateTime::currentDateTimeUtc(), m_options.extraLeads);
    }
    // Written a moment after a change, so a burst of writes (a sync, thousands of extra people) is
    // written once; the launcher writes what is still waiting when it ends.
    m_saveAccount.setSingleShot(true);
    // Each change restarts the wait: changes at 0, 100 and 250 ms lead to a single write at 450
    // ms.
    m_saveAccount.setInterval(200);
    connect(&m_saveAccount, &QTimer::timeout, this, &DemoLauncher::saveAccount);
    // Hooked up only after seeding or restoring, so filling the account doesn't start the timer;
    // the direct save below writes that first state.
    m_account->changed = [this] { m_saveAccount.start(); };
    saveAccount();
    return true;
}

void DemoLauncher::saveAccount()
{
    // Startup and the destructor call this directly, so a write still waiting is cancelled, as
    // this one covers it.
    m_saveAccount.stop();
    const QString path = servicePath(QStringLiteral("account.json"));
    makePrivate(QFileInfo(path).path());
    // QSaveFile writes to a temporary file and replaces the real one at commit(), so a run that
    // dies halfway leaves the previous account file whole.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(m_account->saved()).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

// Needs the web service running, as the feed's address contains its port. That port can differ
// from run to run, so the settings are written every time, and before the application starts and
// reads them.
void DemoLauncher::writeSettings()
{
    makePrivate(m_options.home);
    makePrivate(QDir(m_options.home).filePath(QStringLiteral("config")));
    makePrivate(QDir(m_options.home).filePath(QStringLiteral("data")));
    Settings settings(QDir(m_options.home).filePath(QStringLiteral("config/Corvane/settings.ini")), nullptr);
    settings.setValue(QStringLiteral("CVProfile"), profile);
    settings.setValue(QStringLiteral("CVTestMode"), true);
    settings.setValue(QStringLiteral("CVUpdateFeed"), m_web->base().toString() + QStringLiteral("update.json"));
    settings.setValue(QStringLiteral("email-staging-") + profile, DemoAccount::email());
}

QCoro::Task<bool> DemoLauncher::storeKey()
{
    Keychain keychain(Keychain::serviceFor(profile));
    co_await keychain.load(keyAccounts());
    // When starting signed out, an empty value takes the key's place, so that a key from an
    // earlier run isn't used.
    keychain.set(m_options.signedOut ? std::nullopt : std::optional<QString>(m_key), keyAccount);
    const bool written = co_await keychain.flush();
    // Both must hold: the application is a separate process, so a key that isn't persistent would
    // never reach it. On false, run() says that it starts signed out.
    co_return written&& keychain.isPersistent();
}

QCoro::Task<int> DemoLauncher::run()
{
    // Checked before anything else so that a mistyped --app together with --fresh doesn't clear
    // the demo's data for nothing.
    if (!QFileInfo(m_options.app).isExecutable()) {
        say(QStringLiteral("corvane-demo: no Corvane program at %1 (build it first, or pass --app)")
                .arg(m_options.app));
        co_return 1;
    }
    if (m_options.fresh)
        startAfresh();
    if (!startServices())
        co_return 1;
    writeSettings();
    const bool keySaved = co_await storeKey();

    const QString base = m_web->base().toString();
    say(QStringLiteral("Corvane demo"));
    say(QStringLiteral("  web service    %1 (the demo account; it keeps what the application writes, from run to "
                       "run)")
            .arg(base));
    say(QStringLiteral("  practice pages %1 (the replies that landed are listed there)").arg(m_practice->baseUrl()));
    say(QStringLiteral("  demo folders   %1").arg(m_options.home));
    say(QStringLiteral("  account        %1, password %2").arg(DemoAccount::email(), m_password));
    if (m_options.signedOut)
        say(QStringLiteral("  starting signed out"));
    else if (!keySaved)
        say(QStringLiteral("  no Secret Service answered, so the sign-in could not be handed to Corvane: it starts "
                           "signed out"));

    m_app = new QProcess(this);
    m_app->setProgram(m_options.app);
    m_app->setProcessChannelMode(QProcess::ForwardedChannels);
    // Setting a process environment replaces the inherited one entirely, so it starts from a copy
    // of the system's; the application still needs things like the display and the session bus.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These two folders must match the ones writeSettings() fills and startAfresh() clears.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(m_options.home).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(m_options.home).filePath(QStringLiteral("data")));
    // Both deployments point here, so nothing the demo does ever leaves this computer.
    env.insert(QStringLiteral("CORVANE_API_BASE_URL"), base);
    env.insert(QStringLiteral("CORVANE_STAGING_API_BASE_URL"), base);
    env.insert(QStringLiteral("CORVANE_CONTENT_URL"), base);
    // Practice posts go to these practice pages, on whichever port they listen.
    env.insert(QStringLiteral("CORVANE_PRACTICE_URL"), m_practice->baseUrl());
    const QString driverDir = QFileInfo(m_options.app).dir().filePath(QStringLiteral("Driver"));
    // Put in front, so a program in the Driver folder beside the application is found before one
    // of the same name elsewhere.
    env.insert(QStringLiteral("PATH"), driverDir + u':' + env.value(QStringLiteral("PATH")));
    m_app->setProcessEnvironment(env);
    const bool started = co_await qCoro(*m_app).start(QIODevice::ReadOnly);
    if (!started) {
        say(QStringLiteral("corvane-demo: Corvane didn't start: %1").arg(m_app->errorString()));
        co_return 1;
    }
    // Waits without a time limit, but suspends instead of blocking: the event loop keeps running,
    // so the account's save timer can still fire while the application is open.
    co_await qCoro(*m_app).waitForFinished(-1);
    // A crash ends the demo with 1 and an error with the application's code; a line says which.
    if (m_app->exitStatus() == QProcess::CrashExit) {
        // After a crash Qt on Unix reports the signal's number as the exit code, so the exit
        // status has to be looked at first.
        say(QStringLiteral("corvane-demo: Corvane crashed (signal %1)").arg(m_app->exitCode()));
        co_return 1;
    }
    if (m_app->exitCode() != 0)
        say(QStringLiteral("corvane-demo: Corvane ended with code %1").arg(m_app->exitCode()));
    co_return m_app->exitCode();
}

void DemoLauncher::stop()
{
    // Only asks the application to quit; run() then wakes from its wait and returns as usual. If
    // the application doesn't handle SIGTERM, that counts as a crash with signal 15 and the demo
    // ends with 1. Before the application has started, this does nothing.
    if (m_app && m_app->state() != QProcess::NotRunning)
        m_app->terminate();
}

} // namespace corvane::demo
