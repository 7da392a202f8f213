#pragma once

#include "Driver/DriverMode.h"
#include "Sender/ClaudePost.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

class LocalModel;
class NetworkWatch;
class PostingPanel;

// What the composition root hands posting orchestration besides the application's services.
// Every part may be left out.
struct PostingParts {
    using ClaudeRun = std::function<QCoro::Task<ClaudePostResult>(
        ClaudePost post, DriverMCPLaunch cua, QString workdir, std::chrono::milliseconds timeout)>;
    using BrowserRunning = std::function<bool(const QString& app)>;

    // http://127.0.0.1:8799, unless CORVANE_PRACTICE_URL names another address on this computer
    // (scheme, host and port only), as the demo and the tests do.
    static QUrl practiceBaseFromEnvironment();

    // The floating panel shown while a run goes on; none: no panel.
    std::shared_ptr<PostingPanel> panel;
    // Whether the computer is online; none: always online.
    std::shared_ptr<NetworkWatch> network;
    // The backup brain's model and runner; none: the backup brain is never installed.
    std::shared_ptr<LocalModel> localModel;
    // The folder of the application's own program: the browser driver is looked for beside it.
    QString applicationDir;
    // Where practice mode's threads are served.
    QUrl practiceBase = practiceBaseFromEnvironment();
    // One Claude Code run; none: the real `claude` program.
    ClaudeRun claudeRun;
    // Whether the everyday browser of that name runs; none: this user's processes are looked at.
    BrowserRunning browserRunning;
};

} // namespace corvane
