#pragma once

#include "API/APIClient.h"
#include "Core/Clock.h"
#include "Core/Sleeper.h"
#include "Model/Ports/PostingPorts.h"
#include "Model/ServerEnv.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QClipboard;
class QNetworkAccessManager;

namespace corvane {

class AssistantPort;
class Desktop;
class Inhibitor;
class Keychain;
class LoginItem;
class Notifier;
class ReduceMotion;
class Prompter;
class Settings;
class StoreWatch;
class Telemetry;
class TutorialPort;
class WebAuthSession;

// Everything the model reaches outside itself, built once by the application's entry (and once
// per test) and handed down. Only the entry touches the process-wide instances; the model only
// ever sees what is in here, and makes none of it: whoever builds the model sets the clock, the
// sleeper, the network session, the keychain, the settings, telemetry, the store watch, the data
// folder, this program's path and the scratch folder; what may be left out says so.
struct AppServices {
    using APIFactory = std::function<std::shared_ptr<APIClient>(const QUrl& base, APIClient::KeyProvider key)>;

    std::shared_ptr<Clock> clock;
    std::shared_ptr<Sleeper> sleeper;
    // The one network session of the application's own requests.
    std::shared_ptr<QNetworkAccessManager> network;
    ServerURLs servers = ServerURLs::fromEnvironment();
    // A web-service client for one base address; without one the model makes an APIClient on
    // `network`.
    APIFactory makeAPI;
    std::shared_ptr<Keychain> keychain;
    // The user's flags and debug switches ("CV…" keys).
    std::shared_ptr<Settings> settings;
    std::shared_ptr<Telemetry> telemetry;
    // The watch over the files of every store the application makes, the settings' included:
    // what the user must hear of them, and which hold in memory what their file lacks.
    std::shared_ptr<StoreWatch> storeWatch;

    // The folder that holds the support folder ("Corvane", or "Corvane-Profile-" + profile).
    QString dataRoot;
    std::optional<QString> profile;
    // The application's version when the build states one.
    std::optional<QString> version;
    // This program, for reopening it after an update.
    QString executable;
    // The folder for scratch files such as the update's log (ModelCore::privateTempDir() for the
    // application).
    QString tempDir;
    // The maker's web site: the installer comes from here, over https only.
    QUrl updateSite = QUrl(QStringLiteral("https://corvane.app"));

    std::shared_ptr<Desktop> desktop;
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<Inhibitor> inhibitor;
    QClipboard* clipboard = nullptr;
    std::shared_ptr<Prompter> prompter;
    std::shared_ptr<LoginItem> loginItem;
    // The desktop's and the user's wish for less motion; without it the setting alone decides.
    std::shared_ptr<ReduceMotion> reduceMotion;

    // Parts of the application that other subsystems build; absent ones leave their steps out.
    std::shared_ptr<WebAuthSession> webAuth;
    std::shared_ptr<TutorialPort> tutorial;
    // Posting orchestration's ports: the model's one handle on each.
    PostingPorts posting;
    std::shared_ptr<AssistantPort> assistant;
};

} // namespace corvane
