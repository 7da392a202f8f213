/*
 * Builds the parts a posting engine needs and keeps hold of them, so a test can prepare state
 * before a run and inspect it afterwards. A test usually adds an approved lead, builds the engine
 * from deps() and factory(), and then reads the events, browser calls or stores. Engine and rig
 * share the stores through shared pointers, so changes made on one side are seen by the other. The
 * returned callbacks point back to the rig, which therefore has to outlive the engine and stay
 * where it is.
 */
#pragma once

// A posting engine wired to real stores in a temporary support folder, the fake web service over
// HTTP, a fake browser, and a clock that only the sleeper (or the test) moves.

#include "API/APIClient.h"
#include "Core/Clock.h"
#include "Core/StoreWatch.h"
#include "FakeBrowser.h"
#include "FakeWebService.h"
#include "ManualSleeper.h"
#include "Sender/Sender.h"
#include "TestSupport.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimeZone>

namespace corvane::test {

// The default for leads, earlier records and the fake page alike, so they all refer to one thread
// unless a test passes another link.
inline const QString redditThread = QStringLiteral("https://www.reddit.com/r/tools/comments/abc/which_tool/");

struct SenderRig {
    QTemporaryDir dir;
    FakeWebService web;
    QNetworkAccessManager nam;
    std::shared_ptr<APIClient> api;
    std::shared_ptr<StoreWatch> storeWatch = std::make_shared<StoreWatch>();
    std::shared_ptr<ApprovalStore> approvals;
    std::shared_ptr<SendLog> log;
    std::shared_ptr<NeedsYouStore> needsYou;
    std::shared_ptr<SiteTimers> timers;
    std::shared_ptr<RunJournal> journal;
    // Noon local time leaves twelve hours in both directions before the date changes.
    std::shared_ptr<ManualClock> clock
        = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 4), QTime(12, 0), QTimeZone::systemTimeZone()));
    // Must be declared after the clock: members are initialized in order, and the sleeper receives
    // the clock here.
    std::shared_ptr<ManualSleeper> sleeper = std::make_shared<ManualSleeper>(clock);
    // Collects the calls of every session in one list, which remains readable after the engine has
    // destroyed its browser.
    std::shared_ptr<QStringList> browserCalls = std::make_shared<QStringList>();
    std::function<void(FakeBrowser&)> setUpBrowser; // every new session is shaped by this
    int browsersMade = 0;
    // Makes the factory throw in place of returning a browser, to test a failed start.
    bool factoryFails = false;
    QList<SendEvent> events;

    // The members above already exist when this body runs, so the folder and the service address
    // can be used. The stores get the same StoreWatch, which deps() also passes to the engine.
    SenderRig()
    {
        api = std::make_shared<APIClient>(
            web.base(), &nam, [] { return std::optional<QString>(QStringLiteral("key")); });
        approvals = std::make_shared<ApprovalStore>(path(QStringLiteral("approvals.json")), storeWatch);
        log = std::make_shared<SendLog>(path(QStringLiteral("sent-log.json")), storeWatch);
        needsYou = std::make_shared<NeedsYouStore>(path(QStringLiteral("needs-you.json")), storeWatch);
        timers = std::make_shared<SiteTimers>(path(QStringLiteral("site-timers.json")), storeWatch);
        journal = std::make_shared<RunJournal>(path(QStringLiteral("run-journal.json")), storeWatch, clock);
        setUpBrowser = [](FakeBrowser& b) { threadPage(b); };
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString proofDir() const { return dir.filePath(QStringLiteral("Proof")); }

    static Limits openLimits()
    {
        Limits limits;
        for (Site site : allSites)
            limits.sites.insert(site, SiteLimit{ 10, 0, std::nullopt });
        return limits;
    }

    // Returns a new bundle around the same stores, clock and journal, so a second engine built
    // from another call finds what the first one left behind.
    SenderDeps deps(bool testMode = false)
    {
        URLPolicy policy;
        policy.testMode = testMode;
        policy.testBase = URLPolicy::practiceBase();
        SenderDeps d(api, approvals, log, needsYou, proofDir(), policy, openLimits(), QStringLiteral("Fake Label"));
        d.sleeper = sleeper;
        d.clock = clock;
        d.journal = journal;
        d.timers = timers;
        d.storeWatch = storeWatch;
        return d;
    }

    Sender::BrowserFactory factory()
    {
        return [this]() -> QCoro::Task<std::unique_ptr<BrowserSession>> {
            // Counted before the failure check, so failed attempts are included.
            ++browsersMade;
            if (factoryFails)
                throw BrowserError::refused(QStringLiteral("Couldn't start the browser."));
            auto browser = std::make_unique<FakeBrowser>();
            browser->sharedCalls = browserCalls;
            // Runs before the engine gets the browser, so the page is in place for the first call.
            setUpBrowser(*browser);
            co_return browser;
        };
    }

    Sender::EventHandler recorder()
    {
        return [this](const SendEvent& event) { events.append(event); };
    }

    // Also records a local approval for exactly this draft. Changing reply_draft on the returned
    // lead breaks the match with the stored hash, which is how a test gets an edited lead.
    Lead lead(const QString& id, Site site = Site::reddit,
        const QString& draft = QStringLiteral("Try a plain notes app."), std::optional<QString> url = redditThread)
    {
        Lead l;
        l.id = id;
        // Qualified because the parameter `id` hides the function of that name.
        l.source = corvane::id(site);
        l.url = url;
        l.title = QStringLiteral("Which tool?");
        l.status = QStringLiteral("approved");
        l.reply_draft = draft;
        approvals->approve(l, QStringLiteral("test"), clock->now());
        return l;
    }

    // Adds an earlier posting straight to the log, with no engine or browser involved, for tests
    // that depend on past activity at a site.
    void posted(Site site, const QDateTime& at, const QString& url = redditThread)
    {
        SendRecord record;
        record.leadID = QStringLiteral("earlier");
        record.site = site;
        record.threadURL = url;
        record.at = at;
        record.outcome = SendRecord::Outcome::posted;
        log->add(record);
    }

    // A thread page whose comment box takes the text and whose Comment button posts it.
    static void threadPage(FakeBrowser& browser)
    {
        browser.page.url = redditThread;
        browser.page.title = QStringLiteral("Which tool?");
        browser.page.text = QStringLiteral("Which tool do you use for notes?");
        PageRef box = ref(QStringLiteral("box"), QStringLiteral("textbox"), QStringLiteral("Comment"));
        // ref() allows clicking only, so typing has to be added for the box.
        box.actions = { QStringLiteral("click"), QStringLiteral("type") };
        browser.page.refs = { box, ref(QStringLiteral("post"), QStringLiteral("button"), QStringLiteral("Comment")) };
        // Works on the browser passed in and captures nothing, so it does not depend on the
        // reference given to threadPage.
        browser.onAction = [](FakeBrowser& b, const QString& call, const PageRef& r, const QString& text) {
            if (call == QLatin1String("type") && r.ref == QLatin1String("box"))
                b.setValue(QStringLiteral("box"), text);
            if (call == QLatin1String("click") && r.ref == QLatin1String("post")) {
                // The text is copied to the page before the box is cleared, or it would be lost.
                // With the default draft, the page then ends in "you: Try a plain notes app."
                for (const PageRef& e : b.page.refs) {
                    if (e.ref == QLatin1String("box"))
                        b.page.text += QStringLiteral("\nyou: ") + e.value.value_or(QString());
                }
                b.setValue(QStringLiteral("box"), std::nullopt);
            }
        };
    }

    // Hands back the lead it was given, as if nothing had changed at the server since it was
    // loaded.
    static Sender::LeadFetcher sameLead()
    {
        return [](Lead lead) -> QCoro::Task<Lead> { co_return lead; };
    }

    // Has one entry per event, as texts() does, so the same index in both lists refers to the same
    // event.
    QList<SendPhase::Kind> kinds() const
    {
        QList<SendPhase::Kind> result;
        for (const auto& e : events)
            result.append(e.phase.kind);
        return result;
    }
    QStringList texts() const
    {
        QStringList result;
        for (const auto& e : events)
            result.append(e.phase.text);
        return result;
    }
};

} // namespace corvane::test
