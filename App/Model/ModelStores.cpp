#include "Model/ModelStores.h"

#include "Core/FileBox.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Core/Settings.h"
#include "Core/SiteTimers.h"
#include "Core/StoreWatch.h"
#include "MCP/LocalMCPServer.h"
#include "Model/ModelTexts.h"
#include "Model/NoticeState.h"
#include "Model/Ports/ClaudeAccess.h"
#include "Model/Ports/ClaudeMessage.h"
#include "Model/StoreNotices.h"
#include "Model/SupportFiles.h"
#include "Review/ApprovalStore.h"
#include "Sender/RunJournal.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

namespace corvane {

namespace {

// The folder holds the account's approvals, post history and proof screenshots: the user's own.
void makePrivateFolder(const QString& path)
{
    if (QDir().mkpath(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

ModelStores::ModelStores(const AppServices& services, NoticeState& notices)
    : m_services(services)
    , m_notices(notices)
    , m_supportDir(supportFolder(services.dataRoot, services.profile))
{
    makePrivateFolder(m_supportDir);
    // Listening before the stores open: a damaged file is reported as it is found.
    m_storeNotices = std::make_unique<StoreNotices>(m_supportDir, services.settings->filePath());
    connect(services.storeWatch.get(), &StoreWatch::reported, this,
        [this](const StoreEvent& event) { storeReported(event); });
    // The settings file was opened before this model could listen.
    if (const std::optional<StoreEvent>& damage = services.settings->damage())
        storeReported(*damage);

    m_prefsBox = std::make_unique<FileBox<QJsonValue>>(
        QDir(m_supportDir).filePath(SupportFiles::prefs.toString()), QJsonValue(), services.storeWatch);
}

ModelStores::~ModelStores() = default;

void ModelStores::open(bool testMode)
{
    const std::shared_ptr<StoreWatch>& watch = m_services.storeWatch;
    const QDir support(m_supportDir);
    m_approvals = std::make_unique<ApprovalStore>(support.filePath(SupportFiles::approvals.toString()), watch);
    m_log
        = std::make_unique<SendLog>(support.filePath(SupportFiles::sendLog.toString()), watch, m_services.clock->now());
    const QTimeZone calendar = QTimeZone::systemTimeZone();
    if (m_log->unknownPostsSince(m_services.clock->now().toTimeZone(calendar).date().startOfDay(calendar))) {
        m_storeNotices->capsHeldToday();
        m_notices.setStoreNotice(m_storeNotices->text());
    }
    m_siteTimers = std::make_unique<SiteTimers>(support.filePath(SupportFiles::siteTimers.toString()), watch);
    m_journal = std::make_unique<RunJournal>(support.filePath(SupportFiles::journal.toString()), watch);
    m_needsYouStore = std::make_unique<NeedsYouStore>(support.filePath(SupportFiles::needsYou.toString()), watch);

    m_needsYouStore->fixMislabeledClaudeSignIns();
    m_needsYouStore->closeMissingBrainRows();
    // A lost "check whether it went up" item would let its reply go out again. One whose lead can
    // still be read is made again; when that cannot be told, nothing is sent until the user has
    // been asked about each approved reply, once they have loaded.
    const QString aside = QDir::toNativeSeparators(m_needsYouStore->damage().aside);
    if (const std::optional<QList<NeedsYouStore::LostHold>> lost = m_needsYouStore->lostHolds()) {
        for (const NeedsYouStore::LostHold& hold : *lost)
            m_needsYouStore->add(NeedsYou(NeedsYou::Kind::interrupted, hold.leadID, hold.site, hold.url,
                ModelTexts::heldAfterLoss(aside), m_services.clock->now()));
    } else {
        m_needsYouStore->add(NeedsYou(NeedsYou::Kind::interrupted, std::nullopt, std::nullopt, std::nullopt,
            ModelTexts::holdsLost(aside), m_services.clock->now()));
    }
    // A question whether a reply went up that the post history answers: earlier launches asked
    // it about a reply recorded as posted when a kill had cut off only the journal's end of the
    // post. Its lead shows as sent, so nothing lists the item and nothing would ever close it.
    const QSet<QString> posted = m_log->postedLeadIDs(testMode);
    for (const NeedsYou& item : m_needsYouStore->open())
        if (item.kind == NeedsYou::Kind::interrupted && item.leadID && posted.contains(*item.leadID))
            m_needsYouStore->resolve(item.id);
    if (const ClaudeAccess* claude = m_services.posting.claude.get(); claude && claude->claudeInstalled())
        m_needsYouStore->resolve(NeedsYou::Kind::claudeSetup, std::nullopt);

    m_claudeBox = std::make_unique<FileBox<QList<ClaudeMessage>>>(
        support.filePath(SupportFiles::claudeMessages.toString()), QList<ClaudeMessage>(), watch);
}

void ModelStores::setMcpServer(std::shared_ptr<LocalMCPServer> server)
{
    if (m_mcpServer == server)
        return;
    m_mcpServer = std::move(server);
}

void ModelStores::storeReported(const StoreEvent& event)
{
    if (m_storeNotices->take(event))
        m_notices.setStoreNotice(m_storeNotices->text());
}

void ModelStores::dismissStoreNotice()
{
    m_storeNotices->dismiss();
    m_notices.setStoreNotice(std::nullopt);
}

} // namespace corvane
