/*
 * Combines the desktop's animation switch with the application's own setting into one answer.
 * Portal values arrive through setAnimations and setting changes through the constructor's
 * connection; both end in changed. isOn computes the answer afresh from the two sources.
 */
#include "Platform/ReduceMotion.h"

#include "Core/Settings.h"
#include "Model/AppServices.h"
#include "Platform/PortalSettings.h"

namespace corvane {

namespace {

const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// Only a true boolean counts; anything else leaves the decision to the setting.
std::optional<bool> animationsOf(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return value.toBool();
}

bool settingOn(const Settings& settings)
{
    return settings.boolean(ReduceMotion::settingKey).value_or(false);
}

} // namespace

ReduceMotion::ReduceMotion(std::shared_ptr<Settings> settings, const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
    connect(m_settings.get(), &Settings::changed, this, [this](const QString& key) {
        // With desktop animations off the answer is already on, so the setting cannot alter it. An
        // empty optional does not equal false, so an unanswered desktop does not count as off.
        if (key != settingKey || m_animations == false)
            return;
        Q_EMIT changed(isOn());
    });
    if (!bus.isConnected()) {
        // No ready signal here: nobody can be connected during construction, so callers check
        // isReady.
        m_ready = true;
        return;
    }
    PortalSettings::follow(
        bus, interfaceNamespace, animationsKey, this,
        [this](const QVariant& value) { setAnimations(animationsOf(value)); },
        [this] {
            m_ready = true;
            Q_EMIT ready();
        });
}

ReduceMotion::~ReduceMotion() = default;

bool ReduceMotion::isOn() const
{
    return m_animations == false || settingOn(*m_settings);
}

void ReduceMotion::setAnimations(std::optional<bool> animations)
{
    const bool before = isOn();
    m_animations = animations;
    // With the setting on, animations going from false to true leave the answer on, and nothing is
    // emitted.
    if (isOn() != before)
        Q_EMIT changed(isOn());
}

bool reduceMotion(const AppServices& services)
{
    if (services.reduceMotion)
        return services.reduceMotion->isOn();
    return services.settings && settingOn(*services.settings);
}

} // namespace corvane
