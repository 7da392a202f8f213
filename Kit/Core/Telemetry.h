#pragma once

#include "Core/JSON.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

namespace corvane {

// Usage events (analytics capture format, to "ingest/capture/"), error reports (to "api/err") and
// the report of a crash in the previous run, all under the web service's base address. Every
// send is fire-and-forget: nothing is awaited, retried or reported back. While switched off, or
// before `configure`, calls are dropped.
//
// Lives on the main thread; the event loop serialises its calls.
class Telemetry : public QObject {
    Q_OBJECT
public:
    static Telemetry& shared();

    // This installation's id, from the "cv.install-id" setting, or a new "mac-" + UUID stored there.
    static QString installID();
    static QString crashFile(const QString& dir);
    // Creates `dir` and installs the crash handlers that write `crashFile(dir)`. Once, at start.
    static void installCrashHandlers(const QString& dir);

    explicit Telemetry(QObject* parent = nullptr);
    ~Telemetry() override;

    void configure(const std::optional<QUrl>& base, const std::optional<QString>& posthogKey, bool enabled,
        const QString& appVersion, bool testMode);
    void identify(const std::optional<QString>& userID);
    void setEnabled(bool enabled);
    void setAuth(const std::optional<QString>& key);

    void capture(const QString& event, const JSON::Object& properties = {});
    // Sent at most once per run for one type and message start.
    void error(const QString& message, const QString& type, const QString& where,
        const std::optional<QString>& stack = std::nullopt);
    // Reports and removes the note the crash handlers left in `dir` during the previous run.
    void reportPreviousCrash(const QString& dir);

    std::optional<QUrl> base() const { return m_base; }
    std::optional<QString> posthogKey() const { return m_posthogKey; }
    QString distinctID() const { return m_distinctID; }
    bool enabled() const { return m_enabled; }
    const JSON::Object& common() const { return m_common; }
    std::optional<QString> authKey() const { return m_authKey; }

private:
    void post(const QUrl& url, const JSON& body, const std::optional<QString>& auth);

    std::optional<QUrl> m_base;
    std::optional<QString> m_posthogKey;
    QString m_distinctID;
    bool m_enabled = true;
    JSON::Object m_common;
    QNetworkAccessManager* m_session;
    std::optional<QString> m_authKey;
    QSet<QString> m_reported;
};

} // namespace corvane
