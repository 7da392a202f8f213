/*
 * Keeps the settings; every change to Prefs passes through setPrefs, which saves before
 * signalling.
 */
#include "Model/PreferencesState.h"

namespace corvane {

PreferencesState::PreferencesState(Prefs initial, Saver saver, QObject* parent)
    : QObject(parent)
    , m_prefs(std::move(initial))
    , m_saver(std::move(saver))
{
}

void PreferencesState::setPrefs(const Prefs& prefs)
{
    m_prefs = prefs;
    if (m_saver)
        m_saver(m_prefs);
    Q_EMIT prefsChanged();
}

void PreferencesState::updatePrefs(const std::function<void(Prefs&)>& change)
{
    // A copy, so a change that throws leaves the settings untouched.
    Prefs changed = m_prefs;
    change(changed);
    setPrefs(changed);
}

void PreferencesState::setServerConfig(const ServerConfig& config)
{
    // Not handed to the saver, which takes only Prefs.
    m_serverConfig = config;
    Q_EMIT serverConfigChanged();
}

} // namespace corvane
