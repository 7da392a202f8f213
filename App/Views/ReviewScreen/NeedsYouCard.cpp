/*
 * Builds the one-line card for a single NeedsYou item: a mark, a headline, the site and lead where
 * known, a toggle for further items, and the controls that answer it. The item is fixed at
 * construction. refresh() updates the toggle and calls buildControls() again only when Claude's
 * fixing or installing state has changed. Clicks go out to the settings controller, the review
 * controller, the desktop or one of the posting ports. The reading methods at the end find labels
 * by the object names the constructor gave them, so the two have to be changed together.
 */
#include "Views/ReviewScreen/NeedsYouCard.h"

#include "Model/AppServices.h"
#include "Model/Ports/BrowserAccess.h"
#include "Model/Ports/ClaudeAccess.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/InterruptedRun.h"
#include "Model/PostingState.h"
#include "Model/ReviewController.h"
#include "Model/ReviewState.h"
#include "Model/SettingsController.h"
#include "Review/ReviewQueue.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/ScreenParts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ControlSize.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/PlatformIcon.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/SheetFrame.h"
#include "Views/Widgets/Spinner.h"
#include "Views/Widgets/SymbolView.h"
#include "Views/Widgets/TintedIcon.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace corvane {

namespace {

// Gives a link only if it parses strictly and Desktop::opens() accepts it. addOpen() relies on the
// empty result to leave its button out.
std::optional<QUrl> itemURL(const NeedsYou& item)
{
    if (!item.url)
        return std::nullopt;
    const QUrl url(*item.url, QUrl::StrictMode);
    if (!Desktop::opens(url))
        return std::nullopt;
    return url;
}

// The title of the item's lead as the review list shows it, while the lead is loaded.
std::optional<QString> leadTitle(const ReviewState& review, const std::optional<QString>& leadID)
{
    if (!leadID)
        return std::nullopt;
    for (const QList<Lead>& leads : review.leads())
        for (const Lead& lead : leads)
            if (lead.id == *leadID)
                return lead.cleanTitle();
    return std::nullopt;
}

// Qt shows a doubled ampersand in a button's text as a single one. Undoing the doubling gives the
// title as the user reads it, which is what control() compares with.
QString buttonTitle(const QAbstractButton* button)
{
    QString title = button->text();
    title.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return title;
}

} // namespace

NeedsYouCard::NeedsYouCard(
    const ScreenParts& parts, NeedsYou item, int more, bool showAll, std::function<void()> toggle, QWidget* parent)
    : QWidget(parent)
    , m_review(parts.review)
    , m_posting(parts.posting)
    , m_reviewController(parts.reviewController)
    , m_settingsController(parts.settingsController)
    , m_services(parts.services)
    , m_item(std::move(item))
    , m_more(more)
    , m_showAll(showAll)
    , m_toggleAll(std::move(toggle))
{
    setFixedHeight(40);
    setControlSize(this, ControlSize::small);
    // A reply that may be up already is held for different causes (a cut-off run, a brain that
    // stopped after pressing post); its detail says which, and what the two answers do.
    setToolTip(plainToolTip(m_item.kind == NeedsYou::Kind::interrupted ? m_item.detail : advice(m_item.kind)));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(10);

    // The warning mark wins over the site's logo, so a washed card shows it even when the item
    // names a site. A card that is neither washed nor tied to a site gets no mark widget.
    if (washed()) {
        m_mark = QStringLiteral("exclamationmark.circle.fill");
        m_markWidget = new SymbolView(m_mark, 15, &Brand::bad);
    } else if (m_item.site) {
        m_mark = QStringLiteral("logo-") + id(*m_item.site);
        m_markWidget = new PlatformIcon(id(*m_item.site), 15);
    }
    if (m_markWidget)
        layout->addWidget(m_markWidget);

    auto* headline = new TextLabel(corvane::headline(m_item.kind), systemFont(13, QFont::Medium));
    headline->setObjectName(QStringLiteral("headline"));
    headline->setElide(Qt::ElideRight);
    layout->addWidget(headline, 0);
    if (m_item.site) {
        auto* site = new TextLabel(ReviewQueue::sourceName(id(*m_item.site)), systemFont(12.5), Tints::secondary);
        site->setObjectName(QStringLiteral("site"));
        layout->addWidget(site);
    }
    // Several replies may wait to be checked at once: each card names its own.
    if (m_item.kind == NeedsYou::Kind::interrupted)
        if (const std::optional<QString> title = leadTitle(m_review, m_item.leadID)) {
            // The lead is looked up once, here: if it is loaded later, this card still shows no
            // name for it.
            auto* name = new TextLabel(*title, systemFont(12.5), Tints::secondary);
            name->setObjectName(QStringLiteral("title"));
            name->setElide(Qt::ElideRight);
            layout->addWidget(name);
            // The title gives way first: the headline says what the card asks.
            headline->setMinimumWidth(headline->sizeHint().width());
        }
    // Created without text; refresh() sets the text and decides whether the toggle is shown.
    m_toggle = new LinkButton(QString());
    m_toggle->setFont(systemFont(12.5));
    connect(m_toggle, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a card made without a toggle action ignores
        // the click.
        if (m_toggleAll)
            m_toggleAll();
    });
    layout->addWidget(m_toggle);
    // The stretch takes the spare width, which keeps the texts at the left and the controls, menu
    // and Done at the right.
    layout->addStretch(1);
    layout->addSpacing(8);

    m_controls = new QWidget;
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(10);
    layout->addWidget(m_controls);

    auto* menuButton = new QToolButton;
    menuButton->setAutoRaise(true);
    setTintedIcon(menuButton, QStringLiteral("ellipsis"), &Tints::secondary);
    menuButton->setIconSize(QSize(14, 14));
    m_menu = new QMenu(menuButton);
    if (m_item.screenshotPath) {
        connect(m_menu->addAction(ReviewTexts::seeWhatHappened()), &QAction::triggered, this,
            &NeedsYouCard::showScreenshot);
    }
    connect(m_menu->addAction(ReviewTexts::askClaude()), &QAction::triggered, this, [this] {
        // The port is looked up at the click, and without one the entry does nothing.
        if (ClaudeAccess* claude = m_services.posting.claude.get())
            claude->askClaude(m_item);
    });
    openMenuOnClick(menuButton, m_menu);
    layout->addWidget(menuButton);

    m_done = new QPushButton(ReviewTexts::done());
    m_done->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Done only hands the item to the review controller; the card neither hides nor deletes
    // itself.
    connect(m_done, &QAbstractButton::clicked, this, [this] { m_reviewController.resolveNeedsYou(m_item); });
    layout->addWidget(m_done);
    // A reply that may be up is settled only by the user's answer, It Posted or Post Again; a hold
    // that names no reply goes once each reply it may stand for has a card of its own.
    m_done->setVisible(m_item.kind != NeedsYou::Kind::interrupted);

    refresh(more, showAll);
    // refresh() builds the controls only when a Claude state differs from the stored one, so a new
    // card needs this call to get them in the ordinary case. If refresh() has just built them,
    // they are emptied and built once more, not doubled.
    buildControls();
}

void NeedsYouCard::refresh(int more, bool showAll)
{
    m_more = more;
    m_showAll = showAll;
    // With nothing more to show the toggle is hidden, whatever showAll says.
    m_toggle->setVisible(more >= 1);
    m_toggle->setText(showAll ? ReviewTexts::showLess() : ReviewTexts::moreItems(more));
    m_toggle->updateGeometry();
    const bool fixing = m_posting.claudeFixing();
    const bool installing = m_posting.claudeInstalling();
    // Rebuilding replaces the button widgets, so it is kept to real changes of state; a refresh
    // that only alters the count leaves them in place.
    if (fixing != m_fixing || installing != m_installing) {
        m_fixing = fixing;
        m_installing = installing;
        buildControls();
    }
}

QAbstractButton* NeedsYouCard::addButton(const QString& title, bool prominent, std::function<void()> action)
{
    // The two button types have no common type the conditional operator could pick by itself, so
    // both sides are cast to the base class.
    QAbstractButton* button = prominent ? static_cast<QAbstractButton*>(new PrimaryButton(mnemonicSafe(title)))
                                        : static_cast<QAbstractButton*>(new QPushButton(mnemonicSafe(title)));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // With the card as context object, the action is disconnected when the card is destroyed.
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    m_controls->layout()->addWidget(button);
    return button;
}

void NeedsYouCard::addOpen(const QString& title)
{
    // A link that does not parse never reaches the desktop: the button is left out.
    const std::optional<QUrl> url = itemURL(m_item);
    if (!url)
        return;
    // The address is copied into the action, while the desktop port is fetched at the click.
    addButton(title, false, [this, target = *url] { Desktop::open(m_services.desktop.get(), target); });
}

void NeedsYouCard::addNote(const QString& text)
{
    m_controls->layout()->addWidget(new TextLabel(text, systemFont(12), Tints::secondary));
}

void NeedsYouCard::buildControls()
{
    QLayout* layout = m_controls->layout();
    // takeAt() hands the layout item over to the caller, and deleting that item does not delete
    // the widget it holds, so both are deleted here.
    while (QLayoutItem* entry = layout->takeAt(0)) {
        delete entry->widget();
        delete entry;
    }
    SettingsController* settings = &m_settingsController;
    // A button's action on one of posting's ports; nothing while the model has no posting.
    const auto on = [](auto* port, auto call) {
        // The port's pointer is captured when the controls are built, not looked up at the click,
        // so a port has to outlive the buttons made for it.
        return [port, call] {
            if (port)
                call(*port);
        };
    };
    InterruptedRun* interrupted = m_services.posting.interrupted.get();
    ClaudeAccess* claude = m_services.posting.claude.get();
    BrowserAccess* access = m_services.posting.browserAccess.get();
    // Each action that needs the item holds its own copy of it.
    const NeedsYou item = m_item;

    switch (m_item.kind) {
    case NeedsYou::Kind::login:
        addButton(ReviewTexts::checkSignIns(), true,
            [settings] { settings->openSettings(SettingsTab::posting, QStringLiteral("sites")); });
        addOpen(ReviewTexts::open());
        break;
    case NeedsYou::Kind::driver:
        addButton(ReviewTexts::openPostingSettings(), true,
            [settings] { settings->openSettings(SettingsTab::posting, QStringLiteral("postFrom")); });
        addOpen(ReviewTexts::open());
        break;
    case NeedsYou::Kind::interrupted:
        // With no lead there is no reply to answer for, so the card gets no controls at all; Done
        // is hidden for this kind too.
        if (!m_item.leadID)
            break;
        addOpen(ReviewTexts::openThread());
        addButton(ReviewTexts::itPosted(), false,
            on(interrupted, [item](InterruptedRun& run) { run.markPostedAfterInterruption(item); }));
        addButton(ReviewTexts::postAgain(), true,
            on(interrupted, [item](InterruptedRun& run) { run.postAgainAfterInterruption(item); }));
        break;
    case NeedsYou::Kind::claude:
        // While the sign-in is under way, a spinner and a hint replace the main button, and the
        // plain button left beside them starts the same sign-in again.
        if (m_fixing) {
            layout->addWidget(new Spinner(10));
            addNote(ReviewTexts::authorizeHint());
            addButton(ReviewTexts::didntOpen(), false, on(claude, [](ClaudeAccess& it) { it.signInToClaude(); }));
        } else {
            addButton(ReviewTexts::signInToClaude(), true, on(claude, [](ClaudeAccess& it) { it.signInToClaude(); }));
        }
        break;
    case NeedsYou::Kind::claudeSetup:
        // No button is offered during the installation, so this card cannot start the setup a
        // second time meanwhile.
        if (m_installing) {
            layout->addWidget(new Spinner(10));
            addNote(ReviewTexts::installingClaude());
        } else {
            addNote(ReviewTexts::usesClaudePlan());
            addButton(ReviewTexts::setUpClaude(), true, on(claude, [](ClaudeAccess& it) { it.setUpClaude(); }));
        }
        break;
    case NeedsYou::Kind::macAccess:
        addNote(ReviewTexts::oneSwitch());
        addButton(ReviewTexts::allowAccess(), true, on(access, [](BrowserAccess& it) { it.allowBrowserAccess(); }));
        break;
    case NeedsYou::Kind::captcha:
    case NeedsYou::Kind::warning:
        addOpen(ReviewTexts::open());
        break;
    case NeedsYou::Kind::recipeBroken:
    case NeedsYou::Kind::tooLong:
    case NeedsYou::Kind::notAllowed:
    case NeedsYou::Kind::unknown: {
        // Copying is offered only if the port has a text for this item at the time of building;
        // otherwise the plain link remains, and that too is left out when the item has no usable
        // address.
        if (interrupted && interrupted->replyText(m_item)) {
            addButton(ReviewTexts::copyAndOpen(), false,
                on(interrupted, [item](InterruptedRun& run) { run.copyReplyAndOpen(item); }));
        } else {
            addOpen(ReviewTexts::open());
        }
        break;
    }
    }
}

void NeedsYouCard::showScreenshot()
{
    // One sheet at a time: picking the entry again while it is up does nothing. The sheet deletes
    // itself on closing, and the entry works again once m_sheet reads null.
    if (m_sheet)
        return;
    m_sheet = new ScreenshotSheet(
        m_item.screenshotPath, { 760, 560 }, ReviewTexts::close(), ScreenshotSheet::Dismiss::cancel, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    presentSheet(m_sheet, SheetSize::given);
}

void NeedsYouCard::paintEvent(QPaintEvent*)
{
    // Only the background is painted here, and only for a washed card; the labels and buttons are
    // child widgets and draw themselves over it.
    if (washed())
        QPainter(this).fillRect(rect(), Brand::badBg());
}

QString NeedsYouCard::headline() const
{
    // The constructor makes this label for any item, so it is used without a null check; the site
    // and title labels are optional and are checked.
    return findChild<TextLabel*>(QStringLiteral("headline"))->text();
}

std::optional<QString> NeedsYouCard::siteName() const
{
    if (const auto* site = findChild<TextLabel*>(QStringLiteral("site")))
        return site->text();
    return std::nullopt;
}

std::optional<QString> NeedsYouCard::leadName() const
{
    if (const auto* title = findChild<TextLabel*>(QStringLiteral("title")))
        return title->text();
    return std::nullopt;
}

std::optional<QString> NeedsYouCard::moreText() const
{
    // isHidden() tells whether the toggle itself was hidden. isVisible() would also be false while
    // the card is not yet on screen.
    if (m_toggle->isHidden())
        return std::nullopt;
    return m_toggle->text();
}

QStringList NeedsYouCard::controls() const
{
    // Lists the controls from left to right, notes included, with a fixed word for the spinner
    // since it has no text.
    QStringList titles;
    QLayout* layout = m_controls->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            titles.append(buttonTitle(button));
        else if (auto* label = qobject_cast<TextLabel*>(widget))
            titles.append(label->text());
        else if (qobject_cast<Spinner*>(widget))
            titles.append(QStringLiteral("(spinner)"));
    }
    return titles;
}

QAbstractButton* NeedsYouCard::control(const QString& title) const
{
    // Searches the rebuilt controls only, so Done, the toggle and the menu button are not found
    // here. If two titles were equal, the first would be returned.
    for (QAbstractButton* button : m_controls->findChildren<QAbstractButton*>())
        if (buttonTitle(button) == title)
            return button;
    return nullptr;
}

QString NeedsYouCard::mark() const
{
    return m_mark;
}

bool NeedsYouCard::washed() const
{
    // A reply held after the press wears what its page showed as well: a captcha, a sign-in page.
    return blocksSending(m_item.cause());
}

} // namespace corvane
