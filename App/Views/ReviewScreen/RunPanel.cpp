#include "Views/ReviewScreen/RunPanel.h"

#include "Core/Cancellation.h"
#include "Core/DetachedTask.h"
#include "Core/Sleeper.h"
#include "Core/TimeOfDay.h"
#include "Model/AppServices.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/RunStatus.h"
#include "Model/Ports/SendControl.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/SettingsController.h"
#include "Model/StillCurrent.h"
#include "Review/ReviewQueue.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/Theme/ControlSize.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/PlatformIcon.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/RunRow.h"
#include "Views/Widgets/Spinner.h"
#include "Views/Widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr auto clearAfter = std::chrono::seconds(6);

bool inProgress(const std::optional<LeadRunState>& state)
{
    return state && state->phase.kind == SendPhase::Kind::step && state->phase.number > 0;
}

std::optional<LeadRunState> stateOf(const RunStates& states, const QString& id)
{
    const auto found = states.constFind(id);
    if (found == states.constEnd())
        return std::nullopt;
    return *found;
}

QPushButton* smallButton(const QString& title)
{
    auto* button = new QPushButton(title);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

RunPanel::RunPanel(PostingState& posting, SettingsController& settingsController, const PreferencesState& preferences,
    const AppServices& services, QWidget* parent)
    : QWidget(parent)
    , m_posting(posting)
    , m_settingsController(settingsController)
    , m_preferences(preferences)
    , m_services(services)
    , m_header(new QHBoxLayout)
    , m_rowsBox(new QWidget)
    , m_rows(new QVBoxLayout(m_rowsBox))
    , m_hint(new TextLabel(QString(), systemFont(11.5), Tints::secondary))
{
    setControlSize(this, ControlSize::small);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_header->setSpacing(10);
    auto* headerHolder = new QWidget;
    headerHolder->setMinimumHeight(24);
    headerHolder->setLayout(m_header);
    m_header->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(headerHolder);
    m_rows->setContentsMargins(26, 0, 0, 0);
    m_rows->setSpacing(5);
    layout->addWidget(m_rowsBox);
    m_hint->setContentsMargins(26, 0, 0, 0);
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    refresh();
}

RunPanel::~RunPanel()
{
    // Going away ends the wait at once: a clean finish is cleared now rather than left behind.
    if (m_clearing)
        m_clearing->cancel();
}

bool RunPanel::isPosting(const Lead& lead, const RunStates& states)
{
    return inProgress(stateOf(states, lead.id));
}

std::optional<Lead> RunPanel::current(const QList<Lead>& queue, const RunStates& states)
{
    for (const Lead& lead : queue)
        if (isPosting(lead, states))
            return lead;
    if (queue.isEmpty())
        return std::nullopt;
    return queue.first();
}

QString RunPanel::title(const TitleInputs& in)
{
    if (in.sending) {
        const int n = int(in.queue.size());
        int done = 0;
        bool busy = false;
        std::optional<Lead> waitingLead;
        QDateTime waitingUntil;
        for (const Lead& lead : in.queue) {
            const std::optional<LeadRunState> state = stateOf(in.states, lead.id);
            if (!state)
                continue;
            if (state->phase.kind == SendPhase::Kind::posted)
                ++done;
            if (inProgress(state))
                busy = true;
            if (state->phase.kind == SendPhase::Kind::waiting && state->phase.until > in.now
                && (!waitingLead || state->phase.until < waitingUntil)) {
                waitingLead = lead;
                waitingUntil = state->phase.until;
            }
        }
        if (!busy && waitingLead) {
            const std::optional<Site> site = siteFromSource(waitingLead->source, waitingLead->url);
            const std::optional<QString> pace = site && in.paceNote ? in.paceNote(*site) : std::nullopt;
            const QString why = pace ? ReviewTexts::sitePace(label(*site), *pace) : ReviewTexts::spacingPostsOut();
            const QString time = timeOfDay(waitingUntil);
            return ReviewTexts::postedOf(done, n) + ReviewTexts::nextAt(time, why);
        }
        return ReviewTexts::postingOf(std::min(done + 1, n), n);
    }
    if (!in.end)
        return {};
    if (in.end->kind == RunEnd::Kind::stopped)
        return ReviewTexts::stopped(in.end->reason);
    const int posted = in.end->posted;
    const int total = in.end->total;
    // A run with nothing in it posted nothing; "Posted all 0" would say otherwise.
    if (posted == total && posted > 0)
        return posted == 1 ? ReviewTexts::posted() : ReviewTexts::postedAll(posted);
    QString text = posted > 0 ? ReviewTexts::postedOf(posted, total) : ReviewTexts::nothingPosted();
    if (in.skipSummary)
        text += ReviewTexts::separator() + *in.skipSummary;
    return text;
}

RunPanel::TitleInputs RunPanel::inputs() const
{
    const PostingState& posting = m_posting;
    const RunStatus* status = m_services.posting.status.get();
    TitleInputs in;
    in.sending = posting.isSending();
    in.queue = posting.runQueue();
    in.states = posting.runStates();
    in.end = posting.lastRunEnd();
    in.now = m_services.clock->now();
    if (status) {
        in.paceNote = [status](Site site) { return status->paceNote(site); };
        in.skipSummary = status->runSkipSummary();
    }
    return in;
}

void RunPanel::refresh()
{
    const TitleInputs in = inputs();
    if (m_headerSending != in.sending)
        rebuildHeader(in.sending);
    const QString text = title(in);
    m_title->setText(text);
    if (!in.sending)
        m_title->setToolTip(plainToolTip(text));
    if (auto* icon = findChild<PlatformIcon*>(QStringLiteral("runSite"))) {
        const std::optional<Lead> lead = current(in.queue, in.states);
        icon->setVisible(lead.has_value());
        if (lead)
            icon->setSource(ReviewQueue::sourceKey(*lead));
    }
    if (m_details)
        m_details->setText(m_showDetails ? ReviewTexts::hideDetails() : ReviewTexts::details());
    if (!in.sending && in.end) {
        m_endSymbol = in.end->kind == RunEnd::Kind::stopped ? QStringLiteral("pause.circle")
                                                            : QStringLiteral("checkmark.circle");
        if (auto* mark = qobject_cast<SymbolView*>(m_mark))
            mark->setSymbol(m_endSymbol);
        if (QAbstractButton* see = button(ReviewTexts::seeInSent()))
            see->setVisible(in.end->kind == RunEnd::Kind::finished && in.end->posted > 0);
    }
    showRows(in.sending);
    armClearing();
}

void RunPanel::rebuildHeader(bool sending)
{
    m_headerSending = sending;
    while (QLayoutItem* item = m_header->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_details = nullptr;
    m_endSymbol.clear();
    SettingsController* settings = &m_settingsController;
    m_title = new TextLabel(QString(), systemFont(13, QFont::Medium));
    if (sending) {
        m_mark = new Spinner(12);
        m_header->addWidget(m_mark);
        auto* site = new PlatformIcon(QString(), 15);
        site->setObjectName(QStringLiteral("runSite"));
        m_header->addWidget(site);
        m_title->setElide(Qt::ElideRight);
        m_header->addWidget(m_title, 1);
        m_header->addSpacing(8);
        m_details = new LinkButton(ReviewTexts::hideDetails());
        m_details->setFont(systemFont(12));
        connect(m_details, &QAbstractButton::clicked, this, [this] {
            m_showDetails = !m_showDetails;
            refresh();
        });
        m_header->addWidget(m_details);
        auto* stop = smallButton(ReviewTexts::stop());
        connect(stop, &QAbstractButton::clicked, this, [send = m_services.posting.send.get()] {
            if (send)
                send->stopSending();
        });
        m_header->addWidget(stop);
        return;
    }
    m_mark = new SymbolView(QStringLiteral("checkmark.circle"), 15, &Tints::secondary);
    m_header->addWidget(m_mark);
    m_title->setMaxLines(2);
    m_header->addWidget(m_title, 1);
    m_header->addSpacing(8);
    auto* see = smallButton(ReviewTexts::seeInSent());
    connect(see, &QAbstractButton::clicked, this, [settings] { settings->seeRunInSent(); });
    m_header->addWidget(see);
    auto* done = smallButton(ReviewTexts::done());
    connect(done, &QAbstractButton::clicked, this, [settings] { settings->dismissRunEnd(); });
    m_header->addWidget(done);
}

void RunPanel::showRows(bool sending)
{
    const PostingState& posting = m_posting;
    const bool shown = sending && m_showDetails;
    m_rowsBox->setVisible(shown);
    const QList<Lead> queue = shown ? posting.runQueue() : QList<Lead>();
    const RunStates& states = posting.runStates();
    QList<RunRow*> existing = rows();
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const Lead& lead = queue.at(i);
        const std::optional<LeadRunState> state = stateOf(states, lead.id);
        const std::optional<SendPhase> phase = state ? std::optional<SendPhase>(state->phase) : std::nullopt;
        if (i < existing.size() && existing.at(i)->lead().id == lead.id) {
            existing.at(i)->setPhase(lead, phase);
            continue;
        }
        for (qsizetype j = i; j < existing.size(); ++j)
            delete existing.at(j);
        existing.resize(i);
        auto* row = new RunRow(*m_services.clock, lead, phase);
        connect(row, &RunRow::viewRequested, this,
            [&services = m_services](const QUrl& url) { Desktop::open(services.desktop.get(), url); });
        m_rows->addWidget(row);
        existing.append(row);
    }
    for (qsizetype j = queue.size(); j < existing.size(); ++j)
        delete existing.at(j);

    const std::optional<Lead> lead = current(posting.runQueue(), states);
    const bool hinted = shown && lead && isPosting(*lead, states);
    m_hint->setVisible(hinted);
    if (hinted)
        m_hint->setText(ReviewTexts::keepWorking(ModelTexts::browserInSentence(m_preferences.prefs().browser)));
}

void RunPanel::armClearing()
{
    const std::optional<RunEnd> end = m_posting.lastRunEnd();
    if (end == m_armedFor)
        return;
    m_armedFor = end;
    if (m_clearing) {
        m_clearing->cancel();
        m_clearing.reset();
    }
    // A stopped run, and one that left leads unposted, stay until the user clears them.
    if (!end || end->kind == RunEnd::Kind::stopped)
        return;
    const RunStatus* status = m_services.posting.status.get();
    if (status && status->runSkipSummary())
        return;
    m_clearing = std::make_shared<CancellationToken>();
    runDetached(
        clearLater(m_posting, m_settingsController, m_services.sleeper, *end, m_clearing), "Clearing the run panel");
}

QCoro::Task<void> RunPanel::clearLater(PostingState& posting, SettingsController& settingsController,
    std::shared_ptr<Sleeper> sleeper, RunEnd end, std::shared_ptr<CancellationToken> token)
{
    // The wait outlives the panel (its going away cuts the wait short and clears all the same), so
    // it is the model's posting state and its controller that must still be there.
    const StillCurrent here(&posting);
    const StillCurrent controllerHere(&settingsController);
    try {
        co_await sleeper->sleep(clearAfter, token.get());
    } catch (const CancelledError&) {
        // Cut short: the panel went away or the run end changed; clear now all the same.
    }
    // Only the run end this wait was for is cleared: a run that began meanwhile, or a newer end,
    // stays.
    if (!here || !controllerHere || posting.isSending() || posting.lastRunEnd() != end)
        co_return;
    settingsController.dismissRunEnd();
}

QString RunPanel::titleText() const
{
    return m_title->text();
}

QStringList RunPanel::buttonTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_header->count(); ++i)
        if (auto* button = qobject_cast<QAbstractButton*>(m_header->itemAt(i)->widget()); button && !button->isHidden())
            titles.append(button->text());
    return titles;
}

QAbstractButton* RunPanel::button(const QString& title) const
{
    for (int i = 0; i < m_header->count(); ++i)
        if (auto* button = qobject_cast<QAbstractButton*>(m_header->itemAt(i)->widget());
            button && button->text() == title)
            return button;
    return nullptr;
}

QList<RunRow*> RunPanel::rows() const
{
    QList<RunRow*> found;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto* row = qobject_cast<RunRow*>(m_rows->itemAt(i)->widget()))
            found.append(row);
    return found;
}

std::optional<QString> RunPanel::hint() const
{
    if (m_hint->isHidden())
        return std::nullopt;
    return m_hint->text();
}

QString RunPanel::endSymbol() const
{
    return m_endSymbol;
}

} // namespace corvane
