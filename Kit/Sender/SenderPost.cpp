// Posting one reply: the checks before any browser step, the choice of road, and the browser
// road up to a found reply box.
#include "Browser/BrowserError.h"
#include "Browser/PageGuard.h"
#include "Core/StoreWatch.h"
#include "Sender/ClosedThread.h"
#include "Sender/ReplyLength.h"
#include "Sender/SenderRoad.h"
#include "Sender/SenderText.h"

#include <QDir>
#include <QFile>

namespace corvane {

// The local time leads the name, so files sort by when they were made; 14:05:09 ends the stamp in
// -140509. Two calls for the same lead and suffix within one second give the same path.
QString Sender::proofFilePath(const Lead& lead, const QString& suffix) const
{
    const QString stamp = deps.clock->now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QDir(deps.proofDir)
        .filePath(stamp + QLatin1Char('-') + safeFileID(lead.id) + QLatin1Char('-') + suffix + QStringLiteral(".png"));
}

// A failed write comes back as nullopt rather than an exception, so losing a picture does not by
// itself change how a post ends.
std::optional<QString> Sender::saveProof(const QByteArray& png, const Lead& lead, const QString& suffix)
{
    const QString path = proofFilePath(lead, suffix);
    // A half-written picture is no proof: the record names a screenshot only when all of it is
    // on the disk, and the user hears of one that is not.
    if (const std::optional<FileWriteError> error = writeFileAtomically(path, png)) {
        StoreEvent event;
        event.kind = StoreEvent::Kind::notSaved;
        event.path = path;
        event.error = error;
        if (deps.storeWatch)
            deps.storeWatch->report(event);
        return std::nullopt;
    }
    return path;
}

// The screenshot is a best effort: with no browser yet, or when taking it throws, the item still
// goes out with its real reason and no picture.
QCoro::Task<SendPhase> Sender::needsYouWithShot(const BrowserRoad& road, NeedsYou::Kind kind, QString detail)
{
    std::optional<QString> shot;
    if (m_browser) {
        try {
            const QByteArray png = co_await m_browser->screenshot();
            shot = saveProof(png, road.lead, QStringLiteral("needs-you"));
        } catch (const std::exception&) {
            shot.reset();
        }
    }
    co_return SendPhase::needsYou(
        NeedsYou(kind, road.lead.id, road.site, road.lead.url, std::move(detail), deps.clock->now(), shot));
}

QCoro::Task<SendPhase> Sender::holdWithShot(const BrowserRoad& road, QString why, std::optional<NeedsYou::Kind> seen)
{
    // Held rather than withdrawn: a withdrawn approval comes back from the web service at the next
    // refresh, while the open item keeps the lead out of every send until the user has looked.
    SendPhase phase = co_await needsYouWithShot(road, NeedsYou::Kind::interrupted, SenderText::mayBeLive(why));
    // needsYouWithShot ends in a needs-you phase on every path, which is what lets the item be
    // used here unchecked. An empty seen means the page named no particular obstacle.
    phase.item->seen = seen;
    co_return phase;
}

// Length is measured on the formatted plain text, not the raw draft, and is tested before the
// link, so a reply failing both is reported as too long. Nullopt means the post may go ahead.
std::optional<Sender::Refusal> Sender::refusal(const Lead& lead, Site site, const URLPolicy& policy)
{
    const QString plain = corvane::recipe(site)->format(lead.reply_draft.value_or(QString()), false);
    if (const std::optional<QString> tooLong = tooLongFor(site, plain))
        return Refusal{ NeedsYou::Kind::tooLong, *tooLong };
    const std::optional<QUrl> threadURL = policy.target(lead);
    if (!threadURL || !policy.allowed(*threadURL, site))
        return Refusal{ NeedsYou::Kind::notAllowed, SenderText::linkNotAllowed(site, lead.url) };
    return std::nullopt;
}

QCoro::Task<SendPhase> Sender::post(Lead lead, Site site, EventHandler onEvent)
{
    if (const std::optional<Refusal> refused = refusal(lead, site, deps.policy))
        co_return SendPhase::needsYou(
            NeedsYou(refused->kind, lead.id, site, lead.url, refused->detail, deps.clock->now()));
    auto recipe = corvane::recipe(site);
    const QString plain = recipe->format(lead.reply_draft.value_or(QString()), false);
    // Dereferenced without a check because refusal has already turned away a lead without a
    // target.
    const QUrl threadURL = *deps.policy.target(lead);

    // Test mode takes the browser road even when a brain is set.
    if ((deps.claudePost || deps.localPost) && !deps.policy.testMode)
        co_return co_await postWithBrains(lead, site, threadURL, plain, onEvent);

    // The road is declared outside the try so that pressed can still be read after a failure. The
    // error is kept as text because C++ allows no co_await inside a catch block.
    BrowserRoad road{ lead, site, onEvent, std::move(recipe), threadURL, {}, {}, std::nullopt };
    std::optional<QString> failure;
    try {
        co_return co_await postInBrowser(road);
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    // postFromPaste sets pressed just before the click, so an error thrown by the click itself
    // also counts as a reply that may be live, and the lead is held.
    if (road.pressed)
        co_return co_await holdWithShot(
            road, SenderText::failedAfterPressing(*failure, road.pressed->name), NeedsYou::Kind::driver);
    co_return co_await needsYouWithShot(road, NeedsYou::Kind::driver, *failure);
}

QCoro::Task<SendPhase> Sender::postInBrowser(BrowserRoad& road)
{
    // An open session is reused by later posts; the factory runs only while there is none.
    if (!m_browser) {
        road.event(SendPhase::step(1, SenderText::openingBrowser(deps.browserName)));
        m_browser = co_await m_browserFactory();
        if (!m_browser)
            throw BrowserError::notFound(SenderText::noBrowserSession(deps.browserName));
    }
    road.event(SendPhase::step(1, SenderText::openingThread()));
    co_await m_browser->open(road.threadURL);
    co_await settleFor(deps.settle);
    road.page = co_await m_browser->snapshot();

    // Both lambdas read road.page when called, so they serve the first page and the reloaded one
    // alike. No text is passed to the guard because nothing has been typed yet.
    const auto guardStop = [&]() -> std::optional<NeedsYou::Kind> { return PageGuard::check(road.page, std::nullopt); };
    const auto guardDetail = [&] { return SenderText::seenBeforePosting(road.page.url, PageGuard::why(road.page)); };
    if (const auto kind = guardStop())
        co_return co_await needsYouWithShot(road, *kind, guardDetail());
    road.event(SendPhase::step(2, SenderText::findingReplyBox()));

    std::optional<PageRef> box = co_await findReplyBox(road);
    if (!box) {
        // One reload: a page that loaded slowly often shows its box the second time.
        co_await m_browser->open(road.threadURL);
        // The second try waits twice as long: 2.4 seconds instead of 1.2 with the default settle.
        co_await settleFor(deps.settle * 2);
        road.page = co_await m_browser->snapshot();
        if (const auto kind = guardStop())
            co_return co_await needsYouWithShot(road, *kind, guardDetail());
        box = co_await findReplyBox(road);
    }
    if (!box) {
        // Words about closed replies are looked for only after both searches found no box, so such
        // words on a page that still offers one do not skip the lead.
        if (const auto reason = RepliesClosed::reason(road.page.text)) {
            try {
                co_await deps.api->updateLead(road.lead.id, rawValue(LeadStatus::skipped), std::nullopt);
            } catch (const std::exception&) {
                // The thread is closed either way; the local skip below is what counts.
            }
            deps.approvals->revoke(road.lead.id);
            co_return SendPhase::skipped(*reason);
        }
        co_return co_await needsYouWithShot(road, NeedsYou::Kind::recipeBroken, SenderText::noReplyBox(road.page.url));
    }
    road.box = *box;
    co_return co_await postFromPaste(road);
}

// When the box is hidden behind an opener, this clicks it and waits half a settle, 0.6 seconds by
// default. The new snapshot replaces road.page, so the caller goes on with the page as it is after
// the click. Nullopt means no opener, or still no box after it.
QCoro::Task<std::optional<PageRef>> Sender::findReplyBox(BrowserRoad& road)
{
    if (const auto box = road.recipe->composer(road.page))
        co_return box;
    const auto opener = road.recipe->opener(road.page);
    if (!opener)
        co_return std::nullopt;
    co_await m_browser->click(*opener);
    co_await settleFor(deps.settle * 0.5);
    road.page = co_await m_browser->snapshot();
    co_return road.recipe->composer(road.page);
}

} // namespace corvane
