#pragma once

#include "Model/AppServices.h"

#include <QJsonValue>
#include <QObject>
#include <memory>

namespace corvane {

class ApprovalStore;
class LocalMCPServer;
class NeedsYouStore;
class NoticeState;
class RunJournal;
class SendLog;
class SiteTimers;
class StoreNotices;
struct ClaudeMessage;
struct StoreEvent;
template <class T> class FileBox;

// The support folder and what is kept in it: the stores the model and posting read and write,
// the notice that tells the user which of the files were not saved or kept aside, and the
// long-lived objects beside them. A damaged file is told as it is found.
class ModelStores : public QObject {
    Q_OBJECT
public:
    // Makes the support folder, listens for the stores' reports and opens the preferences' file.
    ModelStores(const AppServices& services, NoticeState& notices);
    ~ModelStores() override;
    // Opens the other stores, after the preferences were read from their file and their notes
    // told, so the notice lists what was found in that order. Once, by the core.
    void open(bool testMode);

    const QString& supportDir() const { return m_supportDir; }
    // The preferences as saved: the core reads them at launch, and its preferences write them.
    FileBox<QJsonValue>& prefsBox() { return *m_prefsBox; }
    ApprovalStore& approvals() { return *m_approvals; }
    const ApprovalStore& approvals() const { return *m_approvals; }
    SendLog& log() { return *m_log; }
    SiteTimers& siteTimers() { return *m_siteTimers; }
    RunJournal& journal() { return *m_journal; }
    NeedsYouStore& needsYouStore() { return *m_needsYouStore; }
    FileBox<QList<ClaudeMessage>>& claudeBox() { return *m_claudeBox; }
    // The running local MCP server, or none.
    const std::shared_ptr<LocalMCPServer>& mcpServer() const { return m_mcpServer; }
    void setMcpServer(std::shared_ptr<LocalMCPServer> server);

    // What the notice tells; the core adds its notes on the settings it reads.
    StoreNotices& storeNotices() { return *m_storeNotices; }
    // The user has read the notice of files not saved or kept aside.
    void dismissStoreNotice();

private:
    void storeReported(const StoreEvent& event);

    const AppServices& m_services;
    NoticeState& m_notices;
    QString m_supportDir;
    std::unique_ptr<StoreNotices> m_storeNotices;
    std::unique_ptr<FileBox<QJsonValue>> m_prefsBox;
    std::unique_ptr<ApprovalStore> m_approvals;
    std::unique_ptr<SendLog> m_log;
    std::unique_ptr<SiteTimers> m_siteTimers;
    std::unique_ptr<RunJournal> m_journal;
    std::unique_ptr<NeedsYouStore> m_needsYouStore;
    std::unique_ptr<FileBox<QList<ClaudeMessage>>> m_claudeBox;
    std::shared_ptr<LocalMCPServer> m_mcpServer;
};

} // namespace corvane
