#pragma once

#include "API/APIClient.h"
#include "Browser/BrowserChoice.h"
#include "Core/StoreWatch.h"
#include "FakeWebService.h"
#include "PracticeServer.h"
#include "Sender/Sender.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <memory>

namespace corvane::test {

// A lead fetcher that finds every lead as it was.
inline QCoro::Task<Lead> unchanged(Lead lead)
{
    co_return lead;
}

// One line per event, for a failure message: how far a run got, and why it stopped.
inline QString traced(const SendEvent& event)
{
    const SendPhase& phase = event.phase;
    switch (phase.kind) {
    case SendPhase::Kind::step:
        return QStringLiteral("step %1 %2").arg(phase.number).arg(phase.text);
    case SendPhase::Kind::needsYou:
        return QStringLiteral("needs you: ") + (phase.item ? phase.item->detail : QString());
    case SendPhase::Kind::skipped:
        return QStringLiteral("skipped: ") + phase.text;
    case SendPhase::Kind::posted:
        return QStringLiteral("posted");
    case SendPhase::Kind::waiting:
        return QStringLiteral("waiting");
    }
    return {};
}

// The posting engine in practice mode over real stores in a support folder of its own and the fake
// web service; the browser sessions come from the test.
struct SenderRig {
    QTemporaryDir support;
    FakeWebService web;
    QNetworkAccessManager nam;
    std::shared_ptr<APIClient> api;
    std::shared_ptr<StoreWatch> storeWatch = std::make_shared<StoreWatch>();
    std::shared_ptr<ApprovalStore> approvals;
    std::shared_ptr<SendLog> log;
    std::shared_ptr<NeedsYouStore> needsYou;
    std::unique_ptr<SenderDeps> deps;

    SenderRig(const PracticeServer& practice, const BrowserChoice& browser)
        : api(
            std::make_shared<APIClient>(web.base(), &nam, [] { return std::optional<QString>(QStringLiteral("key")); }))
        , approvals(std::make_shared<ApprovalStore>(support.filePath(QStringLiteral("approvals.json")), storeWatch))
        , log(std::make_shared<SendLog>(support.filePath(QStringLiteral("sent-log.json")), storeWatch))
        , needsYou(std::make_shared<NeedsYouStore>(support.filePath(QStringLiteral("needs-you.json")), storeWatch))
    {
        URLPolicy policy;
        policy.testMode = true;
        policy.testBase = QUrl(practice.baseUrl());
        Limits limits;
        for (Site site : allSites)
            limits.sites.insert(site, SiteLimit{ 10, 0, std::nullopt });
        deps = std::make_unique<SenderDeps>(
            api, approvals, log, needsYou, support.filePath(QStringLiteral("Proof")), policy, limits, browser.label());
        deps->settle = 0.6;
        deps->journal = std::make_shared<RunJournal>(support.filePath(QStringLiteral("run-journal.json")), storeWatch);
        deps->storeWatch = storeWatch;
    }

    std::unique_ptr<Sender> sender(Sender::BrowserFactory sessions)
    {
        return std::make_unique<Sender>(*deps, std::move(sessions));
    }

    // An approved Reddit lead whose practice thread is /r/SaaS/comments/THREAD/need_a_calendar_tool.
    Lead approvedLead(const QString& thread)
    {
        Lead lead;
        lead.id = QStringLiteral("lead-") + thread;
        lead.source = QStringLiteral("reddit");
        lead.url = QStringLiteral("https://www.reddit.com/r/SaaS/comments/%1/need_a_calendar_tool/").arg(thread);
        lead.title = QStringLiteral("r/SaaS: need a calendar tool");
        lead.status = QStringLiteral("approved");
        lead.reply_draft = QStringLiteral("Corvane syncs two calendars both ways.\n\nIt's free for one calendar.");
        approvals->approve(lead, QStringLiteral("test"), QDateTime::currentDateTimeUtc());
        return lead;
    }
};

} // namespace corvane::test
