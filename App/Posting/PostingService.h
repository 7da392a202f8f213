#pragma once

#include "Model/Ports/PostingPorts.h"
#include "Posting/PostingContext.h"
#include "Posting/PostingParts.h"

#include <QObject>
#include <memory>

namespace corvane {

class AutoPost;
class BrowserProfile;
class ClaudeSetup;
class Permissions;
class PostingEngine;
class PostingNotices;
class PostingQueries;
class PostingRecovery;
class PostingSend;
class RunRecords;
struct AppServices;

// Posting orchestration, composed: the objects that do the work, each owning its state and each
// the model's port for its part: the send (PostingSend), the queries of what may go
// (PostingQueries), the records a run needs (RunRecords), the engine with its browser driver and
// brains (PostingEngine), the recovery of a run cut short (PostingRecovery), automatic posting
// (AutoPost), the site notices, and the set-up of Claude, the browser access and the posting
// browser. The model, the screens and Claude's bridge call them through the ports it hands out;
// nobody else touches the engine.
//
// They see no more of the model than its PostingInputs, and never steer the screens: what the
// user should see (a question that holds a send, a run started or ended, a toast) they report on
// the model's PostingEvents.
//
// Lives on the main thread, owned by a shared pointer: its ports share that ownership. It is made
// before the model (which holds its ports from the start) and joined to it with `attach` once the
// model exists.
class PostingService : public QObject, public std::enable_shared_from_this<PostingService> {
    Q_OBJECT
public:
    PostingService(const AppServices& services, PostingParts parts, QObject* parent = nullptr);
    ~PostingService() override;

    // The ports of the objects that do the work, each once, for the model's AppServices::posting.
    PostingPorts ports();
    // Joins the service to the model whose ports it serves: what it works on (the model's
    // PostingInputs). Once, right after the model is made.
    void attach(PostingInputs inputs);

    // The objects behind the ports, for what reaches past them.
    PostingSend& send() { return *m_send; }
    const PostingQueries& queries() const { return *m_queries; }
    PostingEngine& engine() { return *m_engine; }
    PostingRecovery& recovery() { return *m_recovery; }
    PostingNotices& notices() { return *m_notices; }

private:
    PostingContext m_context;
    std::unique_ptr<PostingQueries> m_queries;
    std::unique_ptr<RunRecords> m_records;
    std::unique_ptr<PostingNotices> m_notices;
    std::unique_ptr<PostingEngine> m_engine;
    std::unique_ptr<AutoPost> m_autoPost;
    std::unique_ptr<PostingRecovery> m_recovery;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<ClaudeSetup> m_claudeSetup;
    std::unique_ptr<BrowserProfile> m_browserProfile;
    std::unique_ptr<PostingSend> m_send;
};

} // namespace corvane
