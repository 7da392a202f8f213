#pragma once

#include "Browser/BrowserChoice.h"
#include "Core/Site.h"
#include "Model/Ports/PostingDriver.h"
#include "Sender/ClaudePost.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class DriverClient;
class Sender;
class StartableBrowserSession;
struct PostingContext;

// What the posting engine is given: its dependencies, its browser sessions, the brains, and the
// one browser-driver client they all share, which it owns. Also the quality-check hook, a normal
// engine run on the practice pages. A QObject only so that the engine's callbacks that outlive
// it can tell it is gone.
class PostingEngine : public QObject, public PostingDriver {
public:
    // A site refused a post for its own limits; told after the engine's step.
    using SiteLimited = std::function<void(Site site, const QString& message)>;

    PostingEngine(const PostingContext& context, SiteLimited siteLimited);
    ~PostingEngine() override;

    // A ready engine for one run started by `by`; throws what `ensureDriver` throws.
    std::shared_ptr<Sender> makeSender(const QString& by);
    DriverClient& ensureDriver() override;
    const std::shared_ptr<DriverClient>& driver() const { return m_driver; }
    // Stops the driver and drops it without waiting for its programs to end.
    void dropDriver();
    QCoro::Task<void> resetDriver() override;
    // A session on the given posting browser through the driver.
    std::unique_ptr<StartableBrowserSession> makeSession(DriverClient& driver, const BrowserChoice& choice) const;
    // A brain that can post is there: Claude found, the backup brain installed, or one forced.
    bool canPost() const;
    bool claudeInstalled() const;
    // The folder Claude's posting runs work in.
    QString posterFolder() const;

    QCoro::Task<ClaudePostResult> claudePost(
        ClaudePost post, DriverMCPLaunch launch, QString workdir, int timeout) override;
    QCoro::Task<QString> qaDriverCheck(DriverMCPLaunch launch, QString workdir) override;
    QCoro::Task<void> endLeftoverDriver() override;
    void stopLeftovers() override;
    void stopModelRunner() override;

    QCoro::Task<void> runRealTestIfAsked() override;

private:
    std::optional<QString> brainOverride() const;
    bool browserRunning(const QString& app) const;

    const PostingContext& m_context;
    SiteLimited m_siteLimited;
    std::shared_ptr<DriverClient> m_driver;
};

} // namespace corvane
