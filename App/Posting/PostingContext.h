#pragma once

#include "Core/JSON.h"
#include "Model/Ports/PostingEvents.h"
#include "Model/Ports/PostingHost.h"
#include "Model/Ports/PostingInputs.h"
#include "Model/PreferencesState.h"
#include "Posting/PostingParts.h"

#include <QDateTime>
#include <functional>
#include <memory>

class QClipboard;

namespace corvane {

class Clock;
class Desktop;
class Inhibitor;
class Keychain;
class Notifier;
class Settings;
class Sleeper;
class Telemetry;
struct URLPolicy;

namespace ClaudeDriver {
struct Context;
} // namespace ClaudeDriver

// What every part of posting orchestration works with: the model's inputs (from `attach`) and
// the process's services (from the making of the service). One object, owned by the service and
// lent to its parts, so they all see the same inputs.
struct PostingContext {
    PostingInputs inputs;
    // The process's clock and sleeper, for the engine and the waits of posting itself.
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Sleeper> sleeper;
    PostingParts parts;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<Keychain> keychain;
    std::shared_ptr<Telemetry> telemetry;
    std::shared_ptr<Desktop> desktop;
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<Inhibitor> inhibitor;
    QClipboard* clipboard = nullptr;

    // Joined to a model that still lives.
    bool attached() const { return !inputs.events.isNull(); }

    const Prefs& prefs() const { return inputs.preferences->prefs(); }
    void updatePrefs(const std::function<void(Prefs&)>& change) const { inputs.preferences->updatePrefs(change); }
    QDateTime now() const { return inputs.clock->now(); }
    const QString& supportDir() const { return inputs.supportDir; }

    ApprovalStore& approvals() const { return *inputs.approvals; }
    SendLog& log() const { return *inputs.log; }
    NeedsYouStore& needsYouStore() const { return *inputs.needsYou; }
    SiteTimers& siteTimers() const { return *inputs.siteTimers; }
    RunJournal& journal() const { return *inputs.journal; }
    PostingState& posting() const { return *inputs.state; }
    PostingHost& host() const { return *inputs.host; }
    PostingEvents& events() const { return *inputs.events; }

    // A toast, through the model; nothing once the model is gone.
    void say(const QString& text, bool error = false, bool undo = false) const
    {
        if (attached())
            Q_EMIT inputs.events->toast(text, error, undo);
    }
    // The command shown whole until the user closes it, in place of a toast; nothing once the
    // model is gone.
    void runByHand(const QString& text, const QString& command) const
    {
        if (attached())
            Q_EMIT inputs.events->runByHand(text, command);
    }
    void track(const QString& event, const JSON::Object& properties = {}) const { host().track(event, properties); }
    // Says a send's status when no run started: a daily-cap hold as information, else an error.
    void sayUnlessSending(const QString& text) const;

    // Which thread addresses a run opens, in the mode now in force.
    URLPolicy urlPolicy() const;
    // What a Claude Code run reads from around it, for the prefs of this moment.
    ClaudeDriver::Context claudeContext() const;
};

} // namespace corvane
