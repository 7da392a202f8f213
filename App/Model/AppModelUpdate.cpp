// The update check and the install: the installer is fetched over https from the maker's site
// into a private file and run as a program with its arguments, never through a shell pipe.
#include "Core/Settings.h"
#include "Core/URLAppending.h"
#include "Core/UpdateFeed.h"
#include "Model/AppModel.h"
#include "Model/Fetch.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/Desktop.h"

#include <QCoroProcess>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTemporaryFile>

namespace corvane {

namespace {

constexpr std::chrono::seconds feedTimeout{ 60 };
constexpr std::chrono::seconds installerTimeout{ 120 };
// The installer replaces the application; a long wait is still an answer, an endless one not.
constexpr std::chrono::minutes installTimeout{ 30 };

// The CVUpdateFeed setting replaces the built-in feed only when it parses strictly as an absolute
// address with a host. Text such as updates/feed.json is relative, so the built-in feed is used
// instead.
QUrl feedAddress(const Settings& defaults)
{
    if (const std::optional<QString> text = defaults.string(QStringLiteral("CVUpdateFeed"))) {
        const QUrl custom(*text, QUrl::StrictMode);
        if (custom.isValid() && !custom.isRelative() && !custom.host().isEmpty())
            return custom;
    }
    return AppUpdate::feed();
}

} // namespace

QString AppModel::updateLogPath() const
{
    return QDir(m_services.tempDir).filePath(QStringLiteral("corvane-update.log"));
}

QCoro::Task<void> AppModel::checkForUpdate()
{
    // The model may be destroyed during the wait below. This guarded pointer then turns null, and
    // it is tested before any member is used again.
    const QPointer<AppModel> self(this);
    const std::optional<FetchAnswer> answer = co_await fetch(
        m_services.network.get(), feedAddress(*m_services.settings), feedTimeout, QNetworkRequest::AlwaysNetwork);
    if (!answer || !self)
        co_return;
    JSON feed;
    try {
        feed = JSON::parse(answer->body);
    } catch (const Error&) {
        // A body that is not JSON ends the check without a message and leaves the offer noted by
        // an earlier check in place.
        co_return;
    }
    const JSON* version = feed.member(u"version");
    if (!version || version->kind() != JSON::Kind::String)
        co_return;
    const QString offered = *version->string();
    // An offer that is not newer than the running version is stored as nullopt, which also clears
    // an earlier offer.
    m_notices->setUpdateAvailable(
        AppUpdate::isNewer(offered, appVersion()) ? std::optional<QString>(offered) : std::nullopt);
}

void AppModel::installUpdate()
{
    // The flag goes up before runUpdate starts, so a second call during an install returns here.
    // updateFinished lowers it after a failure.
    if (m_notices->updating())
        return;
    m_notices->setUpdating(true);
    runUpdate(m_notices->updateAvailable().value_or(ModelTexts::newestVersion()));
}

void AppModel::updateFinished(bool ok, const QString& errorText)
{
    if (ok)
        return;
    m_notices->setUpdating(false);
    say(errorText, true, false);
}

QCoro::Task<void> AppModel::runUpdate(QString version)
{
    const QPointer<AppModel> self(this);
    const std::optional<QUrl> installer = cvAppending(m_services.updateSite, QStringLiteral("install.sh?via=update"));
    // The scheme is tested before any request is made, and the redirect policy set in fetch
    // refuses a later step from https down to http.
    if (!installer || installer->scheme() != u"https") {
        updateFinished(false, ModelTexts::updateCouldNotStart());
        co_return;
    }
    const std::optional<FetchAnswer> download
        = co_await fetch(m_services.network.get(), *installer, installerTimeout, QNetworkRequest::AlwaysNetwork);
    if (!self)
        co_return;
    // fetch also returns error answers, so a 404 page arrives here with a body. Only a non-empty
    // 200 may go on to be run as a script.
    if (!download || download->status != 200 || download->body.isEmpty()) {
        updateFinished(false, ModelTexts::updateFailed());
        co_return;
    }

    // Readable and writable by this user only, and gone when the install has ended.
    QTemporaryFile script(QDir(m_services.tempDir).filePath(QStringLiteral("corvane-install-XXXXXX.sh")));
    // A short write or a failed flush, as on a full disk, ends here, so a script that was cut off
    // is not run.
    if (!script.open() || script.write(download->body) != download->body.size() || !script.flush()) {
        updateFinished(false, ModelTexts::updateCouldNotStart());
        co_return;
    }
    // Closing writes out and releases the file but does not delete it. QTemporaryFile removes it
    // when destroyed, at the end of this coroutine.
    script.close();

    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(QStringList{ script.fileName(), QStringLiteral("--no-open") });
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(updateLogPath(), QIODevice::Truncate);
    process.setStandardInputFile(QProcess::nullDevice());
    const bool started = co_await qCoro(process).start();
    if (!self)
        co_return;
    if (!started) {
        updateFinished(false, ModelTexts::updateCouldNotStart());
        co_return;
    }
    say(ModelTexts::updating(version));
    const bool finished = co_await qCoro(process).waitForFinished(installTimeout);
    if (!finished) {
        // After 30 minutes the shell is killed, then given up to five seconds to end before the
        // QProcess is destroyed.
        process.kill();
        co_await qCoro(process).waitForFinished(std::chrono::seconds(5));
    }
    if (!self)
        co_return;
    // Only a finished, successful install is reopened; anything else leaves this copy running.
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        updateFinished(false, ModelTexts::updateFailed());
        co_return;
    }
    if (m_services.desktop) {
        // The new copy is started before this one is asked to quit, since nothing here would be
        // left to start it afterwards.
        m_services.desktop->startDetached(
            m_services.executable, QStringList{ QStringLiteral("-CVAfterUpdate"), QStringLiteral("YES") });
        m_services.desktop->quit();
    }
}

} // namespace corvane
