// The founder's messages and the tutorial dock; the update check and the install: the installer
// is fetched over https from the maker's site into a private file and run as a program with its
// arguments, never through a shell pipe.
#include "Model/FounderController.h"

#include "Core/DetachedTask.h"
#include "Core/Settings.h"
#include "Core/URLAppending.h"
#include "Core/UpdateFeed.h"
#include "Model/AccountState.h"
#include "Model/Fetch.h"
#include "Model/ModelCore.h"
#include "Model/ModelTexts.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/OnboardingPort.h"
#include "Model/PostingState.h"

#include <QCoroProcess>
#include <QDir>
#include <QProcess>
#include <QTemporaryFile>

namespace corvane {

namespace {

constexpr qint64 fetchGapSeconds = 60;

JSON::Object lessonsDone(int count)
{
    return JSON::Object{ { QStringLiteral("lessons_done"), count } };
}

constexpr std::chrono::seconds feedTimeout{ 60 };
constexpr std::chrono::seconds installerTimeout{ 120 };
// The installer replaces the application; a long wait is still an answer, an endless one not.
constexpr std::chrono::minutes installTimeout{ 30 };

const QString dockClosedKey = QStringLiteral("CVTutorialDockClosed");
const QString dockCollapsedKey = QStringLiteral("CVTutorialDockCollapsed");
const QString cardDoneKey = QStringLiteral("CVTutorialCardDone");

// A flag of the navigation that lives in the settings: read now, saved when it changes, and
// following a write of the setting made anywhere else (the Help menu's opening unfolds the dock).
void keepInSettings(NavigationState& navigation, const std::shared_ptr<Settings>& settings, const QString& key,
    const bool& (NavigationState::*get)() const, void (NavigationState::*set)(const bool&),
    void (NavigationState::*changed)(), QObject* context)
{
    // A flag that was never stored reads as false. The setting is read afresh at each call, so
    // this serves both the first load and later changes.
    const auto stored = [settings, key] { return settings->boolean(key).value_or(false); };
    (navigation.*set)(stored());
    // Connected after the first load, so that loading the stored value does not write it straight
    // back.
    QObject::connect(&navigation, changed, context, [&navigation, settings, key, get] {
        const bool value = (navigation.*get)();
        // This test ends the loop between the two connections. If true is written elsewhere, the
        // navigation is set to true and signals here, the setting already holds true, and nothing
        // is written.
        if (settings->boolean(key) != value)
            settings->setValue(key, value);
    });
    // Both connections belong to the context object, and Qt drops them when it is destroyed. The
    // navigation is captured by reference, so it must live at least that long.
    QObject::connect(
        settings.get(), &Settings::changed, context, [&navigation, key, set, stored](const QString& changedKey) {
            if (changedKey == key)
                (navigation.*set)(stored());
        });
}

QUrl feedAddress(const Settings& defaults)
{
    // The setting wins only as a strictly valid, absolute address with a host. A missing or
    // unusable value falls through to the built-in feed without a message.
    if (const std::optional<QString> text = defaults.string(QStringLiteral("CVUpdateFeed"))) {
        const QUrl custom(*text, QUrl::StrictMode);
        if (custom.isValid() && !custom.isRelative() && !custom.host().isEmpty())
            return custom;
    }
    return AppUpdate::feed();
}

} // namespace

// The last check starts at the epoch, so the first unforced check for founder messages is not held
// back by the 60-second gap. The body ties the collapsed and card-done flags to the settings; the
// dock's closed flag is not tied and is written directly when the dock opens or closes.
FounderController::FounderController(ModelCore& core, QObject* parent)
    : QObject(parent)
    , m_core(core)
    , m_founderLastCheck(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
    NavigationState& navigation = m_core.navigation();
    const std::shared_ptr<Settings>& settings = m_core.services().settings;
    keepInSettings(navigation, settings, dockCollapsedKey, &NavigationState::tutorialDockCollapsed,
        &NavigationState::setTutorialDockCollapsed, &NavigationState::tutorialDockCollapsedChanged, this);
    keepInSettings(navigation, settings, cardDoneKey, &NavigationState::tutorialCardDone,
        &NavigationState::setTutorialCardDone, &NavigationState::tutorialCardDoneChanged, this);
}

FounderMessage FounderController::previewFounderMessage() const
{
    FounderMessage preview;
    preview.id = QStringLiteral("um_preview");
    preview.from_name = ModelTexts::previewSender();
    preview.body = ModelTexts::previewBody();
    preview.link_label = ModelTexts::previewLinkLabel();
    // If the path cannot be appended, the link falls back to the site itself, so the preview still
    // has an address.
    preview.link_url = cvAppending(m_core.services().updateSite, QStringLiteral("mac"))
                           .value_or(m_core.services().updateSite)
                           .toString();
    // The time is in milliseconds, so taking off 300'000 dates the preview five minutes before
    // now.
    preview.created_at = double(m_core.now().toMSecsSinceEpoch() - 300'000);
    return preview;
}

QCoro::Task<void> FounderController::checkFounderMessages(bool force)
{
    if (!m_core.account().apiKey())
        co_return;
    // An unforced check needs more than 60 whole seconds since the last one: at 60 it is skipped,
    // at 61 it goes ahead. A forced one ignores the gap but still needs a key.
    if (!force && m_founderLastCheck.secsTo(m_core.now()) <= fetchGapSeconds)
        co_return;
    // Noted before the fetch, so a failed one is not tried again within the minute either.
    m_founderLastCheck = m_core.now();
    // Taken before the wait, so that messages fetched for one account are dropped if another is in
    // use when they arrive.
    const StillCurrent still = m_core.sameAccount();
    std::optional<QList<FounderMessage>> messages;
    try {
        messages = co_await m_core.api()->founderMessages();
    } catch (...) {
        // The messages already here stay as they are, and the next check asks again.
    }
    // An empty list is still an answer and replaces the messages held. Only a failed call leaves
    // this without a value.
    if (!messages || !still)
        co_return;
    m_core.notices().setFounderMessages(*messages);
    showNextFounderMessage();
}

void FounderController::showNextFounderMessage()
{
    // One message at a time, and never over the posting terms.
    if (m_core.notices().founderMessage() || m_core.posting().showPostingTerms())
        return;
    // Opens the first message in list order that this run has not shown. With a, b and c in the
    // list and a already shown, b is opened and c waits for a later call.
    for (const FounderMessage& message : m_core.notices().founderMessages()) {
        if (m_founderShown.contains(message.id))
            continue;
        // Noted before the service is told, so the message does not come up again in this run even
        // if that call fails and a later check brings it back.
        m_founderShown.insert(message.id);
        m_core.notices().setFounderMessage(message);
        runDetached(founderCall(message.id, FounderCall::seen), "Marking a founder message seen");
        m_core.track(QStringLiteral("founder_message_shown"));
        return;
    }
}

// The message stays in the list, unlike in closeFounderMessage. It does not reopen at once because
// its id is already in m_founderShown.
void FounderController::putAwayFounderMessage()
{
    m_core.notices().setFounderMessage(std::nullopt);
    showNextFounderMessage();
}

void FounderController::closeFounderMessage()
{
    // Held as a copy, because the id is still needed after the notice has been cleared.
    const std::optional<FounderMessage> shown = m_core.notices().founderMessage();
    if (!shown)
        return;
    QList<FounderMessage> messages = m_core.notices().founderMessages();
    messages.removeIf([&shown](const FounderMessage& message) { return message.id == shown->id; });
    m_core.notices().setFounderMessages(messages);
    m_core.notices().setFounderMessage(std::nullopt);
    // The sheet closes without waiting for the service; founderCall deals with its own failures.
    runDetached(founderCall(shown->id, FounderCall::dismiss), "Dismissing a founder message");
    // The next message opens once this sheet is out of the way.
    m_core.delayed(std::chrono::milliseconds(400),
        [this] { m_core.delayed(std::chrono::milliseconds(600), [this] { showNextFounderMessage(); }); });
}

// Both callers run this detached, so no one is there to receive an exception; everything thrown is
// caught and logged. The id is taken by value because the message it came from may be gone before
// the call ends.
QCoro::Task<void> FounderController::founderCall(QString id, FounderCall call)
{
    try {
        if (call == FounderCall::seen)
            co_await m_core.api()->founderMessageSeen(id);
        else
            co_await m_core.api()->founderMessageDismiss(id);
    } catch (...) {
        // This run does not show the message again, but the service may offer it at a later launch.
        qWarning("Founder messages: could not tell the service that message %s was %s (%s)", qUtf8Printable(id),
            call == FounderCall::seen ? "seen" : "dismissed", qUtf8Printable(describe(std::current_exception())));
    }
}

QCoro::Task<void> FounderController::replyFounderMessage(QString text)
{
    const StillCurrent still = m_core.stillHere();
    const std::optional<FounderMessage> shown = m_core.notices().founderMessage();
    if (!shown)
        co_return;
    // A failure is not caught here but reaches whoever awaits the reply, and the event below is
    // tracked only once the service has accepted the text. The message itself stays open.
    co_await m_core.api()->founderMessageReply(shown->id, text);
    if (!still)
        co_return;
    m_core.track(QStringLiteral("founder_message_replied"));
}

void FounderController::openTutorialDock()
{
    m_core.services().settings->setValue(dockClosedKey, false);
    // Written to the setting rather than to the navigation; the connection made in keepInSettings
    // then unfolds the dock.
    m_core.services().settings->setValue(dockCollapsedKey, false);
    m_core.navigation().setShowTutorialDock(true);
    m_core.track(QStringLiteral("tutorial_dock_opened"));
}

void FounderController::foldTutorialDock(bool folded)
{
    // The other direction: the navigation changes first, and keepInSettings saves the new value.
    m_core.navigation().setTutorialDockCollapsed(folded);
}

void FounderController::closeTutorialDock()
{
    m_core.navigation().setShowTutorialDock(false);
    m_core.services().settings->setValue(dockClosedKey, true);
    // Without a tutorial port the number of lessons done is reported as 0.
    m_core.track(QStringLiteral("tutorial_dock_closed"),
        lessonsDone(m_core.services().tutorial ? m_core.services().tutorial->doneCount() : 0));
}

QString FounderController::updateLogPath() const
{
    // The name is fixed, and runUpdate opens the file with Truncate, so the log holds the latest
    // install only.
    return QDir(m_core.services().tempDir).filePath(QStringLiteral("corvane-update.log"));
}

QCoro::Task<void> FounderController::checkForUpdate()
{
    const StillCurrent still = m_core.stillHere();
    // AlwaysNetwork goes past the cache, so an old copy of the feed cannot hide a new version.
    const std::optional<FetchAnswer> answer = co_await fetch(m_core.services().network.get(),
        feedAddress(*m_core.services().settings), feedTimeout, QNetworkRequest::AlwaysNetwork);
    if (!answer || !still)
        co_return;
    JSON feed;
    try {
        feed = JSON::parse(answer->body);
    } catch (const Error&) {
        co_return;
    }
    const JSON* version = feed.member(u"version");
    // A feed without a version, or with one that is not a string, leaves the present offer
    // untouched.
    if (!version || version->kind() != JSON::Kind::String)
        co_return;
    const QString offered = *version->string();
    // Writing nullopt when the offer is not newer also withdraws one that an earlier check had
    // stored.
    m_core.notices().setUpdateAvailable(
        AppUpdate::isNewer(offered, m_core.appVersion()) ? std::optional<QString>(offered) : std::nullopt);
}

void FounderController::installUpdate()
{
    // Only one install runs at a time: the flag is set before the coroutine starts, and a failure
    // clears it so that the user can try again.
    if (m_core.notices().updating())
        return;
    m_core.notices().setUpdating(true);
    // The version serves only the message shown during the install. The same installer is fetched
    // whether or not a check has found an offer.
    runDetached(runUpdate(m_core.notices().updateAvailable().value_or(ModelTexts::newestVersion())), "The update");
}

void FounderController::updateFinished(bool ok, const QString& errorText)
{
    if (ok)
        return;
    m_core.notices().setUpdating(false);
    m_core.say(errorText, true, false);
}

// Goes through address, download, script file, shell run and reopening, in that order. Each
// failure is reported through updateFinished, which ends the updating state. When the guard fails
// after a wait, the coroutine returns without touching m_core, and the script and process held in
// its frame are destroyed.
QCoro::Task<void> FounderController::runUpdate(QString version)
{
    const StillCurrent still = m_core.stillHere();
    const std::optional<QUrl> installer
        = cvAppending(m_core.services().updateSite, QStringLiteral("install.sh?via=update"));
    if (!installer || installer->scheme() != u"https") {
        updateFinished(false, ModelTexts::updateCouldNotStart());
        co_return;
    }
    const std::optional<FetchAnswer> download
        = co_await fetch(m_core.services().network.get(), *installer, installerTimeout, QNetworkRequest::AlwaysNetwork);
    if (!still)
        co_return;
    // fetch gives back any answer that came, whatever its status, so an error page has to be
    // stopped here before it is written out as a script.
    if (!download || download->status != 200 || download->body.isEmpty()) {
        updateFinished(false, ModelTexts::updateFailed());
        co_return;
    }

    // Readable and writable by this user only, and gone when the install has ended.
    QTemporaryFile script(QDir(m_core.services().tempDir).filePath(QStringLiteral("corvane-install-XXXXXX.sh")));
    // The number of bytes written is compared with the body's size, and the flush brings out
    // errors that buffering would hide. A partly written script is therefore not started.
    if (!script.open() || script.write(download->body) != download->body.size() || !script.flush()) {
        updateFinished(false, ModelTexts::updateCouldNotStart());
        co_return;
    }
    // The handle is released before the shell reads the file. The file stays on disk, and its name
    // stays valid, until the QTemporaryFile is destroyed.
    script.close();

    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(QStringList{ script.fileName(), QStringLiteral("--no-open") });
    // Error output is merged into standard output, so both end up in the log in one stream.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(updateLogPath(), QIODevice::Truncate);
    // A script that tries to read input gets end of file at once instead of waiting for an answer
    // nobody can give.
    process.setStandardInputFile(QProcess::nullDevice());
    const bool started = co_await qCoro(process).start();
    if (!still)
        co_return;
    if (!started) {
        updateFinished(false, ModelTexts::updateCouldNotStart());
        co_return;
    }
    m_core.say(ModelTexts::updating(version));
    const bool finished = co_await qCoro(process).waitForFinished(installTimeout);
    if (!finished) {
        process.kill();
        // A killed process still has to be collected. This waits up to five seconds for that,
        // because destroying a QProcess that is still running would block.
        co_await qCoro(process).waitForFinished(std::chrono::seconds(5));
    }
    if (!still)
        co_return;
    // Only a finished, successful install is reopened; anything else leaves this copy running.
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        updateFinished(false, ModelTexts::updateFailed());
        co_return;
    }
    if (m_core.services().desktop) {
        // The new copy is started first and runs on its own, so it survives this one quitting.
        m_core.services().desktop->startDetached(
            m_core.services().executable, QStringList{ QStringLiteral("-CVAfterUpdate"), QStringLiteral("YES") });
        m_core.services().desktop->quit();
    }
}

} // namespace corvane
