// Server configuration, toasts and analytics events.
#include "Core/Telemetry.h"
#include "Core/URLAppending.h"
#include "Model/AppModel.h"
#include "Model/Fetch.h"
#include "Model/StoreNotices.h"

#include <QPointer>

namespace corvane {

QCoro::Task<void> AppModel::loadServerConfig()
{
    const QPointer<AppModel> self(this);
    const quint64 generation = m_generation;
    const std::optional<QUrl> url = cvAppending(baseURL(), QStringLiteral("api/config"));
    if (!url)
        co_return;
    const std::optional<FetchAnswer> answer = co_await fetch(m_services.network.get(), *url, std::chrono::seconds(60));
    // An answer for the environment the user has just left is not this one's configuration.
    if (!answer || !self || generation != m_generation)
        co_return;
    JSON config;
    try {
        config = JSON::parse(answer->body);
    } catch (const Error&) {
        co_return;
    }
    // Only an explicit no hides a method; a missing or odd member leaves it offered.
    ServerConfig methods;
    methods.google = config[u"google"].boolean().value_or(true);
    methods.password = config[u"password"].boolean().value_or(true);
    m_preferences->setServerConfig(methods);
    co_await configureTelemetry(config[u"posthog"][u"key"].string());
}

void AppModel::say(const QString& text, bool error, bool undo)
{
    m_notices->setToast(text);
    m_notices->setToastIsError(error);
    m_notices->setToastUndo(undo);
    // Each toast clears only its own text, so a newer one keeps its full time.
    delayed(std::chrono::seconds(4), [this, text] {
        if (m_notices->toast() == text)
            m_notices->setToast(std::nullopt);
    });
}

void AppModel::storeReported(const StoreEvent& event)
{
    if (m_storeNotices->take(event))
        m_notices->setStoreNotice(m_storeNotices->text());
}

void AppModel::dismissStoreNotice()
{
    m_storeNotices->dismiss();
    m_notices->setStoreNotice(std::nullopt);
}

void AppModel::track(const QString& event, const JSON::Object& properties)
{
    // Sending happens on the telemetry's own requests; nothing here waits for it.
    m_services.telemetry->capture(event, properties);
}

QCoro::Task<void> AppModel::configureTelemetry(std::optional<QString> posthogKey)
{
    m_services.telemetry->configure(baseURL(), posthogKey, prefs().shareUsage, launchVersion(), prefs().testMode);
    co_return;
}

} // namespace corvane
