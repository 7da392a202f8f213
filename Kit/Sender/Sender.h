#pragma once

#include "Browser/BrowserSession.h"
#include "Browser/Recipes.h"
#include "Sender/RunEnd.h"
#include "Sender/SendItem.h"
#include "Sender/SendPhase.h"
#include "Sender/SenderDeps.h"

#include <QObject>
#include <functional>
#include <memory>

namespace corvane {

// The posting engine: posts approved replies one at a time, at a human pace, through a brain or
// a browser session, and reports every phase as an event. It shows nothing itself.
//
// Lives on the main thread; the event loop is its serial executor, so `pause`, `stop` and
// `isRunning` take effect while `run` is suspended in a wait, a reload or a post.
class Sender : public QObject {
    Q_OBJECT
public:
    using BrowserFactory = std::function<QCoro::Task<std::unique_ptr<BrowserSession>>()>;
    using EventHandler = std::function<void(const SendEvent&)>;
    using LeadFetcher = std::function<QCoro::Task<Lead>(Lead)>;

    Sender(SenderDeps deps, BrowserFactory browser, QObject* parent = nullptr);
    ~Sender() override;

    const SenderDeps deps;

    bool isRunning() const { return m_running; }
    void pause(bool paused) { m_paused = paused; }
    bool isPaused() const { return m_paused; }
    // Ends the run at its next check; a wait under way ends at once.
    void stop(const QString& reason);

    // Never throws; every way out is a RunEnd. A second call while one runs answers "Already sending".
    QCoro::Task<RunEnd> run(QList<SendItem> items, LeadFetcher fetchLead, EventHandler onEvent);

    // Posts one lead's approved reply. Never throws and never answers `waiting` or `step`.
    QCoro::Task<SendPhase> post(Lead lead, Site site, EventHandler onEvent);

    // Why a post of the lead's reply would be refused before any browser step, whatever the
    // moment (too long for the site, a thread link it may not open): the kind and detail of the
    // item it leaves. None when the post would go ahead.
    struct Refusal {
        NeedsYou::Kind kind;
        QString detail;
    };
    static std::optional<Refusal> refusal(const Lead& lead, Site site, const URLPolicy& policy);

private:
    struct BrowserRoad;

    // The run itself, between the start and the end that `run` looks after.
    QCoro::Task<RunEnd> loop(QList<SendItem> items, LeadFetcher fetchLead, EventHandler onEvent);

    QCoro::Task<SendPhase> postWithBrains(Lead lead, Site site, QUrl threadURL, QString text, EventHandler onEvent);
    QCoro::Task<SendPhase> postInBrowser(BrowserRoad& road);
    QCoro::Task<SendPhase> postFromPaste(BrowserRoad& road);
    QCoro::Task<SendPhase> needsYouWithShot(const BrowserRoad& road, NeedsYou::Kind kind, QString detail);
    // Once the post button may have been pressed: the reply may be live, so it is held until the user
    // says whether it went up. `seen`: what the page showed then, or the failure met (`driver`).
    QCoro::Task<SendPhase> holdWithShot(const BrowserRoad& road, QString why, std::optional<NeedsYou::Kind> seen);
    // The recipe's reply box on the road's page, or else the one its opener reveals when clicked.
    QCoro::Task<std::optional<PageRef>> findReplyBox(BrowserRoad& road);
    std::optional<QString> saveProof(const QByteArray& png, const Lead& lead, const QString& suffix);
    QString proofFilePath(const Lead& lead, const QString& suffix) const;
    QCoro::Task<void> closeBrowser();

    // Run-loop pauses: cut short by a stop; when the sleeper can't wait they last until the stop.
    QCoro::Task<void> pauseFor(double seconds);
    // Waits until the deadline in pauses of at most a second; false when a stop came first.
    QCoro::Task<bool> waitUntil(QDateTime deadline);
    // Waits inside a post: not cut short by a stop; a sleeper failure is thrown.
    QCoro::Task<void> settleFor(double seconds);

    // Why the run cannot go on: the post history or the journal holds in memory what its file lacks.
    std::optional<QString> unrecorded() const;
    // Notes in the journal that the lead's attempt has ended, once its record is on the disk.
    void finishedInJournal(const QString& leadID);
    // The lead has an open item asking whether its reply is already on the thread.
    bool heldUntilChecked(const QString& leadID) const;
    // A send-log record of the lead's reply `text` to `threadURL`, made now.
    SendRecord newRecord(
        const Lead& lead, Site site, SendRecord::Outcome outcome, QString threadURL, QString text) const;
    void addRecord(const Lead& lead, Site site, SendRecord::Outcome outcome, const QString& message,
        const std::optional<QString>& proofPath);
    // A reply that is live: tells the web service, logs the record and answers `posted` with it.
    QCoro::Task<SendPhase> recordPosted(Lead lead, Site site, QString threadURL, QString text,
        std::optional<QString> proofPath, std::optional<QString> commentURL);

    BrowserFactory m_browserFactory;
    std::unique_ptr<BrowserSession> m_browser;
    bool m_running = false;
    std::optional<QString> m_stopRequested;
    bool m_paused = false;
    std::unique_ptr<CancellationToken> m_stopToken;
    // The question whether it went up, for the reply whose post is under way from the hand-over
    // to the poster until its answer: asked if the run breaks in between.
    std::optional<NeedsYou> m_posting;
};

// A form of a lead id that is safe as part of a file name: the id comes from the web service.
QString safeFileID(const QString& leadID);

} // namespace corvane
