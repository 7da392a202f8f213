#pragma once

#include "Model/Prefs.h"
#include "Model/ServerEnv.h"
#include "Model/StateField.h"

#include <QObject>
#include <functional>
#include <optional>

namespace corvane {

// Which sign-in methods the web service offers.
struct ServerConfig {
    bool google = true;
    bool password = true;
    bool operator==(const ServerConfig&) const = default;
};

// The user's settings and the server environment they point at.
//
// Prefs never compare: every write, even of the same value, tells the observers and is saved
// through the writer the model installs.
class PreferencesState : public QObject {
    Q_OBJECT

public:
    using Saver = std::function<void(const Prefs&)>;

    explicit PreferencesState(Prefs initial, Saver saver, QObject* parent = nullptr);

    const Prefs& prefs() const { return m_prefs; }
    void setPrefs(const Prefs& prefs);
    // Changes fields in place, then saves and tells, as a whole write does.
    void updatePrefs(const std::function<void(Prefs&)>& change);

    // Always tells, even when the pair is the same.
    const ServerConfig& serverConfig() const { return m_serverConfig; }
    void setServerConfig(const ServerConfig& config);

    CORVANE_STATE(std::optional<ServerEnv>, serverOverride, setServerOverride, std::nullopt)
    // The practice-mode setting could not be read and the user has not chosen the mode since:
    // nothing is posted to real sites.
    CORVANE_STATE(bool, testModeUnread, setTestModeUnread, false)

public:
    // The override when set; else staging in practice mode, else production.
    ServerEnv serverEnv() const
    {
        if (m_serverOverride)
            return *m_serverOverride;
        return m_prefs.testMode ? ServerEnv::staging : ServerEnv::production;
    }

Q_SIGNALS:
    void prefsChanged();
    void serverConfigChanged();

private:
    Prefs m_prefs;
    Saver m_saver;
    ServerConfig m_serverConfig;
};

} // namespace corvane
