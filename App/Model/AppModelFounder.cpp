// Founder messages and the tutorial dock.
#include "Core/Settings.h"
#include "Core/URLAppending.h"
#include "Model/AppModel.h"
#include "Model/Fetch.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/OnboardingPort.h"

#include <QPointer>

namespace corvane {

namespace {

// The gap is inclusive: an unforced check 60 whole seconds after the last one is still skipped,
// and one after 61 goes ahead.
constexpr qint64 fetchGapSeconds = 60;

JSON::Object lessonsDone(int count)
{
    return JSON::Object{ { QStringLiteral("lessons_done"), count } };
}

} // namespace

// Builds a message locally, without asking the service or touching the notices; the caller decides
// whether to show it.
FounderMessage AppModel::previewFounderMessage() const
{
    FounderMessage preview;
    preview.id = QStringLiteral("um_preview");
    preview.from_name = ModelTexts::previewSender();
    preview.body = ModelTexts::previewBody();
    preview.link_label = ModelTexts::previewLinkLabel();
    // If the path cannot be appended, the link falls back to the update site itself.
    preview.link_url
        = cvAppending(m_services.updateSite, QStringLiteral("mac")).value_or(m_services.updateSite).toString();
    // 300,000 ms is five minutes, so the preview reads as sent five minutes ago.
    preview.created_at = double(now().toMSecsSinceEpoch() - 300'000);
    return preview;
}

// Fetches the messages and shows the next one. Forcing skips the time gap but not the need for an
// API key.
QCoro::Task<void> AppModel::checkFounderMessages(bool force)
{
    // The model can be destroyed while the request is out, so self is tested before any member is
    // touched after the wait.
    const QPointer<AppModel> self(this);
    if (!m_account->apiKey())
        co_return;
    if (!force && m_founderLastCheck.secsTo(now()) <= fetchGapSeconds)
        co_return;
    // Noted before the fetch, so a failed one is not tried again within the minute either.
    m_founderLastCheck = now();
    // If the generation has changed when the answer arrives, the answer is dropped.
    const quint64 generation = m_generation;
    // Stays empty when the fetch fails, which keeps a failure apart from a successful empty list:
    // the latter does replace the stored messages.
    std::optional<QList<FounderMessage>> messages;
    try {
        messages = co_await api()->founderMessages();
    } catch (...) {
        // The messages already here stay as they are, and the next check asks again.
    }
    if (!messages || !self || generation != m_generation)
        co_return;
    m_notices->setFounderMessages(*messages);
    showNextFounderMessage();
}

void AppModel::showNextFounderMessage()
{
    // One message at a time, and never over the posting terms.
    if (m_notices->founderMessage() || m_posting->showPostingTerms())
        return;
    // Picks the first message in list order whose id has not been shown yet; if all have been,
    // nothing opens.
    for (const FounderMessage& message : m_notices->founderMessages()) {
        if (m_founderShown.contains(message.id))
            continue;
        // Marked here and not when the service confirms, so a failed "seen" call does not make the
        // message open again.
        m_founderShown.insert(message.id);
        m_notices->setFounderMessage(message);
        // Not awaited: the message is on screen at once, and founderCall handles its own failures.
        founderCall(message.id, FounderCall::seen);
        track(QStringLiteral("founder_message_shown"));
        return;
    }
}

void AppModel::closeFounderMessage()
{
    // A copy, because the id is still needed for the dismiss call after the notice has been
    // cleared.
    const std::optional<FounderMessage> shown = m_notices->founderMessage();
    if (!shown)
        return;
    // The message leaves the stored list as well as the screen. If a later fetch brings it back,
    // its id in m_founderShown still keeps it from opening.
    QList<FounderMessage> messages = m_notices->founderMessages();
    messages.removeIf([&shown](const FounderMessage& message) { return message.id == shown->id; });
    m_notices->setFounderMessages(messages);
    // Must be cleared before the delayed call below, since showNextFounderMessage does nothing
    // while a message is up.
    m_notices->setFounderMessage(std::nullopt);
    founderCall(shown->id, FounderCall::dismiss);
    // The next message opens once this sheet is out of the way.
    delayed(std::chrono::milliseconds(400),
        [this] { delayed(std::chrono::milliseconds(600), [this] { showNextFounderMessage(); }); });
}

// Takes the id by value, since the coroutine can outlive the caller's string. No exception leaves
// it, which lets callers drop the task.
QCoro::Task<void> AppModel::founderCall(QString id, FounderCall call)
{
    try {
        if (call == FounderCall::seen)
            co_await api()->founderMessageSeen(id);
        else
            co_await api()->founderMessageDismiss(id);
    } catch (...) {
        // This run does not show the message again, but the service may offer it at a later launch.
        qWarning("Founder messages: could not tell the service that message %s was %s (%s)", qUtf8Printable(id),
            call == FounderCall::seen ? "seen" : "dismissed", qUtf8Printable(describe(std::current_exception())));
    }
}

// Unlike founderCall, a failure here reaches whoever awaits the reply, and the event is then not
// tracked. The message stays open either way.
QCoro::Task<void> AppModel::replyFounderMessage(QString text)
{
    const QPointer<AppModel> self(this);
    const std::optional<FounderMessage> shown = m_notices->founderMessage();
    if (!shown)
        co_return;
    co_await api()->founderMessageReply(shown->id, text);
    if (!self)
        co_return;
    track(QStringLiteral("founder_message_replied"));
}

void AppModel::openTutorialDock()
{
    // Both flags are stored, so the dock opens expanded even if it was collapsed when last closed.
    m_services.settings->setValue(QStringLiteral("CVTutorialDockClosed"), false);
    m_services.settings->setValue(QStringLiteral("CVTutorialDockCollapsed"), false);
    m_navigation->setShowTutorialDock(true);
    track(QStringLiteral("tutorial_dock_opened"));
}

void AppModel::closeTutorialDock()
{
    m_navigation->setShowTutorialDock(false);
    m_services.settings->setValue(QStringLiteral("CVTutorialDockClosed"), true);
    // Without a tutorial service the count is reported as 0.
    track(QStringLiteral("tutorial_dock_closed"),
        lessonsDone(m_services.tutorial ? m_services.tutorial->doneCount() : 0));
}

} // namespace corvane
