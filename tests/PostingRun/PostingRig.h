#pragma once

#include "Core/JSON.h"
#include "FakeDriver.h"
#include "Model/Ports/Inhibitor.h"
#include "Model/Ports/Notifier.h"
#include "Model/Ports/PostingPanel.h"
#include "ModelRig.h"
#include "Posting/PostingEngine.h"
#include "Posting/PostingNotices.h"
#include "Posting/PostingQueries.h"
#include "Posting/PostingRecovery.h"
#include "Posting/PostingSend.h"
#include "Posting/PostingService.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace corvane::test {

// The posting panel as a list of what it was asked to do.
class RecordingPanel : public PostingPanel {
public:
    QStringList calls;
    // A step is recorded by its text, any other phase by its kind.
    void show(Site site, const QString& title, const SendPhase& phase, const QString& browser) override
    {
        calls.append(QStringLiteral("show ") + label(site) + u'|' + title + u'|' + where(phase) + u'|' + browser);
    }
    void hide() override { calls.append(QStringLiteral("hide")); }

private:
    static QString where(const SendPhase& phase)
    {
        switch (phase.kind) {
        case SendPhase::Kind::step:
            return phase.text;
        case SendPhase::Kind::waiting:
            return QStringLiteral("waiting");
        case SendPhase::Kind::posted:
            return QStringLiteral("posted");
        case SendPhase::Kind::needsYou:
            return QStringLiteral("needsYou");
        case SendPhase::Kind::skipped:
            return QStringLiteral("skipped");
        }
        return {};
    }
};

class RecordingInhibitor : public Inhibitor {
public:
    QStringList calls;
    bool held = false;
    void hold(const QString& reason) override
    {
        calls.append(QStringLiteral("hold ") + reason);
        held = true;
    }
    void release() override
    {
        calls.append(QStringLiteral("release"));
        held = false;
    }
    bool isHeld() const override { return held; }
};

class RecordingNotifier : public Notifier {
public:
    QList<QPair<QString, QString>> posted;
    void post(const QString& title, const QString& body) override { posted.append(qMakePair(title, body)); }
};

// A model with the real posting service on the fake web service. The browser driver is the fake
// one (found beside a program folder of the test's own), the brain is a function the test
// answers, and the panel, the keep-awake guard and notifications are recorded. `ready()` makes
// everything a send checks true: terms agreed, browser chosen (an everyday one), a brain, no
// pacing gaps.
class PostingRig : public ModelRig {
public:
    PostingRig();
    ~PostingRig();

    // Builds the service and the model and joins them.
    AppModel& make();
    // Drops the model and its service and builds both again on the same folders, as a relaunch.
    AppModel& relaunch();
    PostingService& posting() { return *service; }
    // The service's ports, as the model holds them.
    const PostingPorts& ports() const { return services.posting; }
    PostingState& state() { return model().posting(); }

    // One product "p1" holding these leads (FakeAccount::lead ids and sources), approved on the
    // server and here unless `approved` is false; then a refresh.
    void seed(const QList<QPair<QString, QString>>& leads, bool approved = true);
    // Terms agreed, browser chosen (Chromium, an everyday one), Claude selected through the brain
    // switch, and every site free of caps' gaps.
    void ready();
    // Approves a loaded lead here and on the server, as the review screen does.
    void approve(const QString& id);
    // Waits until the run in progress has ended and its closing refresh is done.
    bool waitForRunEnd();

    // Set before make(): the model serves Claude's tools over the loopback endpoint with its real
    // bridge and a bearer token, as the application does.
    bool servesMCP = false;
    // One tool call as Claude makes it, over HTTP with the token: the call's result (content,
    // structuredContent, isError); null when no answer came.
    JSON callTool(const QString& name, const QByteArray& arguments = "{}");
    // The text Claude reads of a call's result.
    static JSON toolText(const JSON& result);

    std::shared_ptr<RecordingPanel> panel;
    std::shared_ptr<RecordingInhibitor> inhibitor;
    std::shared_ptr<RecordingNotifier> notifier;
    std::unique_ptr<FakeDriver> driver;
    QTemporaryDir programDir;
    PostingParts parts;
    // What the brain answers each post; posted by default.
    std::function<ClaudePostResult(const ClaudePost&)> claudeAnswer;
    QList<ClaudePost> claudePosts;
    std::shared_ptr<PostingService> service;

private:
    void startMCP();
};

} // namespace corvane::test
