// The service's making, its ports and its joining to the model.
#include "Posting/PostingService.h"

#include "Core/StoreWatch.h"
#include "Model/AppServices.h"
#include "Posting/AutoPost.h"
#include "Posting/BrowserProfile.h"
#include "Posting/ClaudeSetup.h"
#include "Posting/LocalModel.h"
#include "Posting/Permissions.h"
#include "Posting/PostingEngine.h"
#include "Posting/PostingNotices.h"
#include "Posting/PostingQueries.h"
#include "Posting/PostingRecovery.h"
#include "Posting/PostingSend.h"
#include "Posting/RunRecords.h"
#include "Sender/RunJournal.h"

namespace corvane {

// Builds the posting objects around one shared `m_context` and wires them together. The order
// matters: an argument such as `*m_queries` is dereferenced on the spot, so that object must
// already exist, while a lambda looks its target up through `this` only when called. That lets
// objects refer to ones made further down, as long as no hook runs before the constructor ends.
PostingService::PostingService(const AppServices& services, PostingParts parts, QObject* parent)
    : QObject(parent)
{
    // Without a clock or sleeper from the services, real ones are used, so code such as
    // `PostingSend::later` can call the sleeper with no null check.
    m_context.clock = services.clock ? services.clock : std::make_shared<SystemClock>();
    m_context.sleeper = services.sleeper ? services.sleeper : std::make_shared<TimerSleeper>();
    m_context.parts = std::move(parts);
    m_context.settings = services.settings;
    m_context.keychain = services.keychain;
    m_context.telemetry = services.telemetry;
    m_context.desktop = services.desktop;
    m_context.notifier = services.notifier;
    m_context.inhibitor = services.inhibitor;
    m_context.clipboard = services.clipboard;

    m_queries = std::make_unique<PostingQueries>(m_context);
    m_records = std::make_unique<RunRecords>(m_context);
    m_notices = std::make_unique<PostingNotices>(m_context);
    m_engine = std::make_unique<PostingEngine>(
        m_context, [this](Site site, const QString& message) { m_notices->siteLimited(site, message); });
    // `m_send` and `m_recovery` are still null here, so both are reached through hooks. The status
    // text that `sendApproved` returns is dropped; the recovery's callback below passes it on.
    m_autoPost = std::make_unique<AutoPost>(m_context, *m_queries,
        AutoPost::Hooks{
            [this](const HeldSend& send) { m_send->sendApproved(send); },
            [this] { return m_recovery->pending(); },
        });
    m_recovery = std::make_unique<PostingRecovery>(m_context, *m_queries, *m_records, *m_engine, *m_autoPost,
        [this](const HeldSend& send) { return m_send->sendApproved(send); });
    const auto replay = [this](const HeldSend& held) { m_send->sendApproved(held); };
    m_permissions = std::make_unique<Permissions>(m_context,
        Permissions::Hooks{
            [this]() { return m_engine->resetDriver(); },
            replay,
            [this]() { return m_claudeSetup->recheckClaudeSignIn(); },
        });
    // Permissions and the Claude set-up need each other: the former got a lambda, so it could be
    // made first and its plain pointer handed over here.
    m_claudeSetup = std::make_unique<ClaudeSetup>(m_context,
        ClaudeSetup::Hooks{
            [this] { return m_context.claudeContext(); },
            replay,
            [this] { return !m_queries->sendableApproved().isEmpty(); },
            m_permissions.get(),
        });
    m_browserProfile = std::make_unique<BrowserProfile>(m_context,
        BrowserProfile::Hooks{
            [this]() -> DriverClient& { return m_engine->ensureDriver(); },
            [this](DriverClient& driver, const BrowserChoice& choice) { return m_engine->makeSession(driver, choice); },
        });
    // Made last because its `Parts` are references to seven of the objects above. Declared last
    // too, it is destroyed first, before anything it refers to.
    m_send = std::make_unique<PostingSend>(m_context,
        PostingSend::Parts{
            *m_queries, *m_records, *m_engine, *m_recovery, *m_autoPost, *m_claudeSetup, *m_permissions });
}

// Defined here because the header only forward-declares the parts, and `unique_ptr` needs their
// full types to delete them.
PostingService::~PostingService() = default;

PostingPorts PostingService::ports()
{
    // Each port shares the ownership of the whole service: its object works on the service's
    // context and with the other objects.
    const std::shared_ptr<PostingService> self = shared_from_this();
    // The aliasing constructor of `shared_ptr`: the pointer leads to the part, but the count is
    // the service's, so one port keeps every part alive.
    const auto port
        = [&self](auto& part) { return std::shared_ptr<std::remove_reference_t<decltype(part)>>(self, &part); };
    PostingPorts ports;
    ports.driver = port(*m_engine);
    ports.recovery = port(*m_recovery);
    ports.autoPosting = port(*m_autoPost);
    ports.queue = port(*m_queries);
    ports.send = port(*m_send);
    ports.status = port(*m_queries);
    ports.interrupted = port(*m_recovery);
    ports.notices = port(*m_notices);
    ports.claude = port(*m_claudeSetup);
    ports.browserAccess = port(*m_permissions);
    ports.signIns = port(*m_browserProfile);
    // Passed on as it came in the parts, without going through `port`.
    ports.backupBrain = m_context.parts.localModel;
    return ports;
}

void PostingService::attach(PostingInputs inputs)
{
    // Must come first: the calls and the connection below work on these inputs.
    m_context.inputs = std::move(inputs);
    m_recovery->attached();
    // A launch on a full disk: the counts of Send say so before anything is written.
    m_records->followRecords();
    connect(m_context.inputs.storeWatch.get(), &StoreWatch::reported, this, [this](const StoreEvent& event) {
        if (!m_context.attached())
            return;
        // A write that failed may mean a full disk, and one that succeeded room again: what Send
        // would do is looked at anew.
        if (event.kind != StoreEvent::Kind::keptAside)
            m_records->followRecords();
        if (event.kind == StoreEvent::Kind::saved)
            m_recovery->storeSaved();
    });
}

} // namespace corvane
