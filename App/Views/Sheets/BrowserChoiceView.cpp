#include "Sheets/BrowserChoiceView.h"

#include "Core/Site.h"
#include "Model/AppModel.h"
#include "Model/PostingActions.h"
#include "Posting/BrowserOptions.h"
#include "Review/Panel.h"
#include "Review/PlainText.h"
#include "Sheets/RadioRow.h"
#include "Sheets/Segmented.h"
#include "Sheets/SheetTexts.h"
#include "Theme/Fonts.h"
#include "Theme/SymbolView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

namespace {

QCoro::Task<void> openSignIn(QPointer<AppModel> model, QString url)
{
    if (PostingActions* posting = model ? model->postingActions() : nullptr)
        co_await posting->openToSignIn(url);
}

QPushButton* plainButton(const QString& title)
{
    auto* button = new QPushButton(title);
    button->setAutoDefault(false);
    return button;
}

} // namespace

BrowserChoiceView::BrowserChoiceView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_separate(new RadioRow(SheetTexts::separateWindow(), SheetTexts::separateWindowDetail(), RadioRow::option()))
    , m_everyday(new RadioRow(SheetTexts::everydayBrowser(), SheetTexts::everydayBrowserDetail(), RadioRow::option()))
    , m_setup(new QWidget)
    , m_setupLayout(new QVBoxLayout(m_setup))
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
        m_model.updatePrefs(
            [](Prefs& prefs) { prefs.browser = BrowserChoice::corvaneProfile(QStringLiteral("Corvane")); });
    });
    connect(m_everyday, &QAbstractButton::clicked, this, [this] { pickEveryday(BrowserOptions::everydayPick()); });
    connect(&model.preferences(), &PreferencesState::prefsChanged, this, &BrowserChoiceView::refresh);
    refresh();
}

void BrowserChoiceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void BrowserChoiceView::pickEveryday(const QString& name)
{
    m_model.updatePrefs([&](Prefs& prefs) { prefs.browser = BrowserChoice::existing(name); });
}

void BrowserChoiceView::refresh()
{
    const bool everyday = m_model.prefs().browser.kind() == BrowserChoice::Kind::existing;
    m_separate->setOn(!everyday);
    m_everyday->setOn(everyday);
    buildSetup();
}

void BrowserChoiceView::addNote(const QString& symbol, const QString& text)
{
    m_noteSymbol = symbol;
    m_noteText = text;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* mark = new SymbolView(symbol, 12.5, Brand::accent);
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
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (QWidget* widget = child->widget())
                    widget->deleteLater();
                delete child;
            }
        }
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_segments.clear();
    m_signIns.clear();
    m_setting = nullptr;
    m_noteSymbol.clear();
    m_noteText.clear();

    const Prefs& prefs = m_model.prefs();
    if (prefs.browser.kind() != BrowserChoice::Kind::existing) {
        if (!BrowserApp::profileEngineInstalled()) {
            addNote(QStringLiteral("exclamationmark.triangle"), SheetTexts::noProfileEngine());
        } else if (!prefs.testMode) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(new TextLabel(SheetTexts::signInOnce(), systemFont(12.5), Brand::muted));
            for (const auto& [title, site] :
                { std::pair{ SheetTexts::reddit(), Site::reddit }, std::pair{ SheetTexts::x(), Site::x } }) {
                QPushButton* button = plainButton(title);
                connect(button, &QAbstractButton::clicked, this,
                    [this, url = signInURL(site)] { openSignIn(&m_model, url); });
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
    const QString selected = existing ? existing->name : installed.first().name;
    auto* segments = new Segmented;
    for (const BrowserApp& app : installed) {
        QAbstractButton* segment = segments->add(BrowserOptions::shortName(app.name), app.name == selected);
        segment->setProperty("browser", app.name);
        connect(segment, &QAbstractButton::clicked, this, [this, name = app.name] { pickEveryday(name); });
    }
    m_segments = segments->buttons();
    auto* picker = new QHBoxLayout;
    picker->addWidget(segments);
    picker->addStretch(1);
    m_setupLayout->addLayout(picker);

    const BrowserApp shown = existing.value_or(installed.first());
    const QString name = BrowserOptions::shortName(shown.name);
    if (BrowserOptions::needsDebugSwitch(shown)) {
        if (shown.debuggingOn()) {
            addNote(QStringLiteral("checkmark.circle.fill"), SheetTexts::debuggingOn(name));
        } else {
            addNote(QStringLiteral("switch.2"), SheetTexts::debuggingOff(name));
            QPushButton* setting = plainButton(SheetTexts::openSetting(name));
            connect(setting, &QAbstractButton::clicked, this, [this, shown] {
                if (m_model.services().desktop)
                    shown.openDebugSetting(*m_model.services().desktop);
            });
            auto* row = new QHBoxLayout;
            row->addWidget(setting);
            row->addStretch(1);
            m_setupLayout->addLayout(row);
            m_setting = setting;
        }
    } else {
        addNote(QStringLiteral("hand.raised"), SheetTexts::asksOnce(name));
    }
}

} // namespace corvane
