/*
 * Builds JSON bodies for usage events and error reports and posts them without waiting for an
 * answer. configure supplies the base address, key and common properties that capture and error
 * read, so it has to run before either can send. Both check the switch first, then go through
 * cvAppending and post. A crash note from the previous run is turned into one error report and one
 * event by the same two methods.
 */
#include "Core/Telemetry.h"

#include "Core/Characters.h"
#include "Core/CrashNote.h"
#include "Core/Settings.h"
#include "Core/URLAppending.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUuid>

namespace corvane {

namespace {

const QString installIDKey = QStringLiteral("cv.install-id");
constexpr int requestTimeoutMs = 60'000;

} // namespace

Telemetry& Telemetry::shared()
{
    static Telemetry* instance = [] {
        auto* telemetry = new Telemetry;
        // The first call may come from another thread, so the object moves to the application's
        // thread; the network manager, being its child, moves along. Without an application object
        // it stays on the creating thread.
        if (QCoreApplication::instance())
            telemetry->moveToThread(QCoreApplication::instance()->thread());
        return telemetry;
    }();
    return *instance;
}

QString Telemetry::installID()
{
    // Settled once per run: later calls return the same id even if the setting changes meanwhile.
    // An empty stored value counts as missing and is replaced.
    static const QString value = [] {
        Settings& settings = Settings::shared();
        if (const std::optional<QString> stored = settings.string(installIDKey); stored && !stored->isEmpty())
            return *stored;
        const QString made = QStringLiteral("mac-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        settings.setValue(installIDKey, made);
        return made;
    }();
    return value;
}

QString Telemetry::crashFile(const QString& dir)
{
    return QDir(dir).filePath(QStringLiteral("last-crash.txt"));
}

void Telemetry::installCrashHandlers(const QString& dir)
{
    // The directory has to exist before a crash, since the note is written inside it.
    QDir().mkpath(dir);
    crash_note::install(QFile::encodeName(crashFile(dir)));
}

Telemetry::Telemetry(QObject* parent)
    : QObject(parent)
    , m_distinctID(installID())
    , m_session(new QNetworkAccessManager(this))
{
    // Nothing of these requests is kept: no cookies, no cache, no credentials.
    m_session->setCookieJar(nullptr);
    m_session->setCache(nullptr);
}

Telemetry::~Telemetry() = default;

void Telemetry::configure(const std::optional<QUrl>& base, const std::optional<QString>& posthogKey, bool enabled,
    const QString& appVersion, bool testMode)
{
    m_base = base;
    m_posthogKey = posthogKey;
    m_enabled = enabled;
    m_common
        = JSON::Object{ { QStringLiteral("app"), QStringLiteral("mac") }, { QStringLiteral("app_version"), appVersion },
              { QStringLiteral("test_mode"), testMode }, { QStringLiteral("os"), QSysInfo::prettyProductName() } };
}

void Telemetry::identify(const std::optional<QString>& userID)
{
    // Passing no user, as after signing out, falls back to the installation's id.
    m_distinctID = userID.value_or(installID());
}

void Telemetry::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

void Telemetry::setAuth(const std::optional<QString>& key)
{
    m_authKey = key;
}

void Telemetry::capture(const QString& event, const JSON::Object& properties)
{
    if (!m_enabled || !m_base || !m_posthogKey || m_posthogKey->isEmpty())
        return;
    // Later writes win: an event's own property replaces a common one of the same name, and $lib
    // is set last so that neither can change it.
    JSON::Object merged = m_common;
    for (const auto& [key, value] : properties)
        merged.insert_or_assign(key, value);
    merged.insert_or_assign(QStringLiteral("$lib"), JSON(QStringLiteral("corvane-mac")));

    const JSON body(JSON::Object{
        { QStringLiteral("api_key"), *m_posthogKey },
        { QStringLiteral("event"), event },
        { QStringLiteral("distinct_id"), m_distinctID },
        { QStringLiteral("properties"), std::move(merged) },
        { QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate) },
    });
    if (const std::optional<QUrl> url = cvAppending(*m_base, QStringLiteral("ingest/capture/")))
        post(*url, body, std::nullopt);
}

void Telemetry::error(
    const QString& message, const QString& type, const QString& where, const std::optional<QString>& stack)
{
    if (!m_enabled || !m_base)
        return;
    // Two messages of one type that share their first 200 characters count as the same error, even
    // if they differ further on. The type is part of the key, so equal texts under different types
    // are both sent.
    const QString key = type + QLatin1Char('|') + firstCharacters(message, 200);
    if (m_reported.contains(key))
        return;
    // Recorded before the send, so a report lost on the network is not tried again in this run.
    // Errors dropped by the check above are not recorded and can still be sent once reporting is
    // on.
    m_reported.insert(key);

    JSON::Object body{
        { QStringLiteral("message"), firstCharacters(message, 1000) },
        { QStringLiteral("type"), type },
        { QStringLiteral("url"), QStringLiteral("corvane-mac://") + where },
        { QStringLiteral("client"), QStringLiteral("mac") },
    };
    const auto version = m_common.find(QStringLiteral("app_version"));
    body.insert_or_assign(
        QStringLiteral("release"), version != m_common.end() ? version->second : JSON(QStringLiteral("mac")));
    // The limits bound the body's size: 1000 characters of message, 8000 of stack.
    if (stack)
        body.insert_or_assign(QStringLiteral("stack"), firstCharacters(*stack, 8000));
    // Only error reports carry the bearer key; capture passes none and identifies itself by the
    // api_key in its body.
    if (const std::optional<QUrl> url = cvAppending(*m_base, QStringLiteral("api/err")))
        post(*url, JSON(std::move(body)), m_authKey);
}

void Telemetry::post(const QUrl& url, const JSON& body, const std::optional<QString>& auth)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(requestTimeoutMs);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (auth)
        request.setRawHeader("authorization", "Bearer " + auth->toUtf8());
    QByteArray data;
    try {
        data = body.data();
    } catch (const std::exception&) {
        // A body that cannot be written still goes, empty: the report is best effort.
    }
    request.setRawHeader("content-type", "application/json");
    request.setRawHeader("user-agent", "Corvane-Mac");
    QNetworkReply* reply = m_session->post(request, data);
    // The manager does not delete finished replies by itself, so each one would otherwise stay in
    // memory until the manager goes. Success and failure both end in finished.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

// Call this after configure: the note is removed before the sends, so a report dropped by error or
// capture is not repeated at the next start.
void Telemetry::reportPreviousCrash(const QString& dir)
{
    const QString path = crashFile(dir);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    // A note that is empty or not valid UTF-8 is not reported and stays on disk.
    if (decoder.hasError() || text.isEmpty())
        return;
    QFile::remove(path);

    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first non-empty line goes into the message, so it also decides which crashes count as
    // the same error; the whole note travels as the stack.
    const QString first = lines.isEmpty() ? QStringLiteral("Crash") : lines.first();
    error(QStringLiteral("Crash on previous run: ") + first, QStringLiteral("Crash"), QStringLiteral("crash"), text);
    capture(QStringLiteral("app_crashed_previous_run"));
}

} // namespace corvane
