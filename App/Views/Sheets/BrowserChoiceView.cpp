/*
 * Offers a separate browser profile or an installed Chromium browser, and shows below the choice
 * what is still missing for it. The preferences hold the choice: a click writes them, and their
 * change signal leads to refresh(), which sets the rows and rebuilds the setup block. For an
 * installed browser, the coroutine check() finds out who answers on the debugging port and stores
 * it in m_onPort, which both usable() and the block read. A generation number makes the newest
 * check win, and an exit watch starts another look when the browser found there quits.
 */
#include "Views/Sheets/BrowserChoiceView.h"

#include "Core/DetachedTask.h"
#include "Core/Site.h"
#include "Model/AppServices.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/SiteSignIns.h"
#include "Model/PreferencesState.h"
#include "Model/StillCurrent.h"
#include "Platform/BrowserOptions.h"
#include "Platform/PlatformTexts.h"
#include "Platform/ProcessExitWatch.h"
#include "Views/Sheets/SheetTexts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/Panel.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/RadioRow.h"
#include "Views/Widgets/Segmented.h"
#include "Views/Widgets/SymbolView.h"

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr std::chrono::milliseconds portCheckGap{ 500 };
// The first try comes without a wait, so 30 tries contain 29 gaps, 14.5 seconds, plus the time the
// looks themselves take.
constexpr int portCheckTries = 30;

QPushButton* plainButton(const QString& title)
{
    // Keeps Return in a surrounding dialog from pressing this button.
    auto* button = new QPushButton(title);
    button->setAutoDefault(false);
    return button;
}

} // namespace

BrowserChoiceView::BrowserChoiceView(PreferencesState& preferences, const AppServices& services, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_services(services)
    , m_separate(new RadioRow(SheetTexts::separateWindow(), SheetTexts::separateWindowDetail(), RadioRow::option()))
    , m_everyday(new RadioRow(SheetTexts::everydayBrowser(), SheetTexts::everydayBrowserDetail(), RadioRow::option()))
    , m_setup(new QWidget)
    , m_setupLayout(new QVBoxLayout(m_setup))
    , m_exitWatch(new ProcessExitWatch(this))
{
    m_separate->setObjectName(QStringLiteral("separateWindow"));
    m_everyday->setObjectName(QStringLiteral("everydayBrowser"));
    m_setupLayout->setContentsMargins(0, 0, 0, 0);
    m_setupLayout->setSpacing(8);

    auto* safety = new Panel(10, Brand::surface, Brand::border);
    auto* safetyLayout = new QVBoxLayout(safety);
    safetyLayout->setContentsMargins(12, 12, 12, 12);
    safetyLayout->setSpacing(4);
    auto* label = new QHBoxLayout;
    label->setSpacing(6);
    label->addWidget(new SymbolView(QStringLiteral("lock.shield"), 12.5, Brand::text));
    label->addWidget(new TextLabel(SheetTexts::neverDoes(), systemFont(12.5, QFont::DemiBold), Brand::text), 1);
    safetyLayout->addLayout(label);
    auto* never = new TextLabel(SheetTexts::neverDoesDetail(), systemFont(12), Brand::muted);
    never->setWordWrap(true);
    safetyLayout->addWidget(never);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_separate);
    layout->addWidget(m_everyday);
    layout->addWidget(m_setup);
    layout->addWidget(safety);

    // Both rows store their value on every press, also when already selected.
    connect(m_separate, &QAbstractButton::clicked, this, [this] {
        m_preferences.updatePrefs(
            [](Prefs& prefs) { prefs.browser = BrowserChoice::corvaneProfile(QStringLiteral("Corvane")); });
    });
    connect(m_everyday, &QAbstractButton::clicked, this, [this] { pickEveryday(BrowserOptions::everydayPick()); });
    connect(&preferences, &PreferencesState::prefsChanged, this, &BrowserChoiceView::refresh);
    // The stored answer is out of date once that process has ended. A single look is enough, as
    // nothing is expected to start up.
    connect(m_exitWatch, &ProcessExitWatch::exited, this, [this] { runDetached(check(1), "Checking the browser"); });
    refresh();
}

void BrowserChoiceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The port may have changed hands while the view was hidden.
    refresh();
}

void BrowserChoiceView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Coming back from starting the browser by hand is when it may have become reachable.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refresh();
}

bool BrowserChoiceView::usable() const
{
    const std::optional<BrowserApp> chosen = BrowserOptions::existingApp(m_preferences.prefs());
    // Uses the result of the last completed check and does not wait for a new one; usableChanged
    // tells listeners to ask again.
    return BrowserOptions::usable(m_preferences.prefs(), chosen && m_onPort.isBrowser(*chosen));
}

QCoro::Task<void> BrowserChoiceView::check(int tries)
{
    // The view may be destroyed during a wait, so this is tested after waiting and before members
    // are touched.
    const StillCurrent still = StillCurrent(this);
    // Taking a new number makes a check that is still waiting give up at its next comparison.
    const quint64 generation = ++m_generation;
    ++m_checking;
    // The browser the setup block is about: the stored one, else the first installed.
    std::optional<BrowserApp> wanted = BrowserOptions::existingApp(m_preferences.prefs());
    if (!wanted && !BrowserApp::installedChromium().isEmpty())
        wanted = BrowserApp::installedChromium().first();
    BrowserOnPort found;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0)
            co_await QCoro::sleepFor(portCheckGap);
        // The order counts: m_generation is a member and may be read only once the view is known
        // to exist.
        if (!still || m_generation != generation)
            break;
        // Up to the next test of still, the code uses just locals of the coroutine's frame, which
        // outlast the view.
        found = co_await BrowserApp::onDebuggingPort();
        if (wanted && found.isBrowser(*wanted))
            break;
    }
    if (!still)
        co_return;
    // Comes before the generation test, so that a check overtaken by a newer one is counted out as
    // well.
    --m_checking;
    // A later check, for a later choice, has the say.
    if (m_generation != generation)
        co_return;
    // A browser started here that never answered: most likely it did not start.
    if (tries > 1 && wanted && !found.isBrowser(*wanted))
        m_startFailure = PlatformTexts::browserDidNotAnswer(BrowserOptions::shortName(wanted->name));
    // A start failure counts as a change even if the port's answer is the same as before, since
    // its message has to appear.
    const bool changed
        = found.answers != m_onPort.answers || found.browser != m_onPort.browser || !m_startFailure.isEmpty();
    // Stored, and the watch renewed, before the early return: the process id is not part of the
    // comparison, so the same browser restarted under a new id still gets watched.
    m_onPort = found;
    if (found.browser && found.pid)
        m_exitWatch->watch(*found.pid);
    else
        m_exitWatch->stop();
    if (!changed)
        co_return;
    // Not refresh(), which would erase the start failure just set and begin another check.
    buildSetup();
    Q_EMIT usableChanged();
}

void BrowserChoiceView::startForCorvane(const BrowserApp& browser)
{
    const std::shared_ptr<Desktop> desktop = m_services.desktop;
    const std::optional<QString> failure = desktop ? browser.startForDriver(*desktop) : std::nullopt;
    // A successful start clears the message of an earlier failed one.
    m_startFailure = failure.value_or(QString());
    buildSetup();
    // After a reported failure there is nothing to wait for. Otherwise the repeated check takes
    // over from any single look still under way.
    if (!failure)
        // A browser takes a few seconds before it answers on its port.
        runDetached(check(portCheckTries), "The look at the debugging port");
}

void BrowserChoiceView::pickEveryday(const QString& name)
{
    // Takes the full name, not the short one on the segment, as buildSetup() compares full names.
    m_preferences.updatePrefs([&](Prefs& prefs) { prefs.browser = BrowserChoice::existing(name); });
}

void BrowserChoiceView::refresh()
{
    // A failure belongs to one attempt to start, so it goes when the choice changes or the view is
    // shown or activated again.
    m_startFailure.clear();
    const bool everyday = m_preferences.prefs().browser.kind() == BrowserChoice::Kind::existing;
    m_separate->setOn(!everyday);
    m_everyday->setOn(everyday);
    // Draws at once from the last known answer; the check below rebuilds the block if that turns
    // out to have changed.
    buildSetup();
    Q_EMIT usableChanged();
    // The separate profile does not depend on the debugging port, so no look is needed for it.
    if (everyday)
        runDetached(check(1), "The look at the debugging port");
}

void BrowserChoiceView::addNote(const QString& symbol, const QString& text)
{
    m_noteSymbol = symbol;
    m_noteText = text;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* mark = new SymbolView(symbol, 12.5, Brand::accent);
    // A fixed width lines the texts up, whichever symbol stands before them.
    mark->setFixedWidth(18);
    row->addWidget(mark, 0, Qt::AlignTop);
    auto* label = new TextLabel(text, systemFont(12.5), Brand::muted);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    m_setupLayout->addLayout(row);
}

void BrowserChoiceView::buildSetup()
{
    // Children of the old block go at once: a press inside it is over by the time prefs change.
    while (QLayoutItem* item = m_setupLayout->takeAt(0)) {
        // The rows are nested layouts, and a layout does not own the widgets in it, so they are
        // taken out one by one. One level is enough, as the rows added here hold widgets and
        // spacers, no further layouts.
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                // Deferred deletion matters: a press on the start button leads here through
                // startForCorvane() while that button is still sending its signal.
                if (QWidget* widget = child->widget())
                    widget->deleteLater();
                delete child;
            }
        }
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        // For a row the item is the layout itself, so this deletes it too.
        delete item;
    }
    // These lists and pointers refer to widgets now due for deletion and must not outlive them.
    m_segments.clear();
    m_signIns.clear();
    m_start = nullptr;
    m_noteSymbol.clear();
    m_noteText.clear();

    const Prefs& prefs = m_preferences.prefs();
    if (prefs.browser.kind() != BrowserChoice::Kind::existing) {
        // Three outcomes for the separate profile: a warning if its engine is missing, sign-in
        // buttons if it is there, and an empty block in test mode.
        if (!BrowserApp::profileEngineInstalled()) {
            addNote(QStringLiteral("exclamationmark.triangle"), SheetTexts::noProfileEngine());
        } else if (!prefs.testMode) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(new TextLabel(SheetTexts::signInOnce(), systemFont(12.5), Brand::muted));
            for (const auto& [title, site] :
                { std::pair{ SheetTexts::reddit(), Site::reddit }, std::pair{ SheetTexts::x(), Site::x } }) {
                QPushButton* button = plainButton(title);
                // The pointer is taken when the button is built and tested at the press; if it is
                // null, the press does nothing.
                connect(button, &QAbstractButton::clicked, this,
                    [signIns = m_services.posting.signIns.get(), url = signInURL(site)] {
                        if (signIns)
                            runDetached(signIns->openToSignIn(url), "Opening a sign-in page");
                    });
                row->addWidget(button);
                m_signIns.append(button);
            }
            row->addStretch(1);
            m_setupLayout->addLayout(row);
        }
        return;
    }

    const QList<BrowserApp> installed = BrowserApp::installedChromium();
    if (installed.isEmpty()) {
        addNote(QStringLiteral("exclamationmark.triangle"), SheetTexts::noSupportedBrowser());
        return;
    }
    const std::optional<BrowserApp> existing = BrowserOptions::existingApp(prefs);
    // With no stored browser the first installed one is highlighted, but not written to the
    // preferences until a segment is pressed.
    const QString selected = existing ? existing->name : installed.first().name;
    auto* segments = new Segmented;
    for (const BrowserApp& app : installed) {
        QAbstractButton* segment = segments->add(BrowserOptions::shortName(app.name), app.name == selected);
        // The segment shows the short name; the property keeps the full one.
        segment->setProperty("browser", app.name);
        connect(segment, &QAbstractButton::clicked, this, [this, name = app.name] { pickEveryday(name); });
    }
    m_segments = segments->buttons();
    auto* picker = new QHBoxLayout;
    picker->addWidget(segments);
    picker->addStretch(1);
    m_setupLayout->addLayout(picker);

    // first() needs a non-empty list, which the return above ensures.
    const BrowserApp shown = existing.value_or(installed.first());
    const QString name = BrowserOptions::shortName(shown.name);
    // Ready only when the browser answering where the driver attaches is this one, installed.
    const bool answers = m_onPort.isBrowser(shown);
    if (answers && shown.installed()) {
        addNote(QStringLiteral("checkmark.circle.fill"), SheetTexts::debuggingReachable(name));
        return;
    }
    QString note = SheetTexts::debuggingUnreachable(name);
    // Another program holds the port (and, for a browser, the profile): this one cannot start there.
    const bool portTaken = m_onPort.answers && !answers;
    if (portTaken)
        note += QLatin1Char(' ')
            + (m_onPort.browser
                    ? SheetTexts::otherBrowserOnPort(BrowserOptions::shortName(m_onPort.browser->name), name)
                    : SheetTexts::somethingOnPort(BrowserApp::debuggingPort(), name));
    addNote(QStringLiteral("switch.2"), note);
    QPushButton* start = plainButton(SheetTexts::startForCorvane(name));
    // Needs a program to run as well as a free port.
    start->setEnabled(shown.executable().has_value() && !portTaken);
    // Captured by value, because the click comes long after this method's locals are gone.
    connect(start, &QAbstractButton::clicked, this, [this, shown] { startForCorvane(shown); });
    auto* row = new QHBoxLayout;
    row->addWidget(start);
    row->addStretch(1);
    m_setupLayout->addLayout(row);
    m_start = start;
    // Shown under the button that failed; the branches that returned earlier have no such button
    // and show no failure.
    if (!m_startFailure.isEmpty()) {
        auto* failure = new TextLabel(m_startFailure, systemFont(12.5), Brand::bad);
        failure->setWordWrap(true);
        m_setupLayout->addWidget(failure);
    }
}

} // namespace corvane
