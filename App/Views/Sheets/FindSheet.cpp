/*
 * Lets the user start a search for people for one product and follows it while it runs. The places
 * and prices come from a fetch per product; setters and model signals ask m_changes for a redraw,
 * and refresh() then rebuilds the middle of the sheet as either the form or the progress card.
 * Which one is shown depends on the progress held in FindState, not on a flag of the sheet, so a
 * sheet opened during a search shows that search. The search itself runs detached and outlives the
 * sheet.
 */
#include "Views/Sheets/FindSheet.h"

#include "Core/DetachedTask.h"
#include "Core/URLAppending.h"
#include "Model/AccountController.h"
#include "Model/AppServices.h"
#include "Model/Fetch.h"
#include "Model/FindController.h"
#include "Model/FindState.h"
#include "Model/Ports/Desktop.h"
#include "Model/ReloadOnChange.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Model/StillCurrent.h"
#include "Review/ReviewQueue.h"
#include "Views/Sheets/FlowChips.h"
#include "Views/Sheets/SheetTexts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/KeyedButton.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/Panel.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/RadioRow.h"
#include "Views/Widgets/Segmented.h"
#include "Views/Widgets/SheetFrame.h"
#include "Views/Widgets/Spinner.h"
#include "Views/Widgets/SymbolView.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace corvane {

namespace {

constexpr int sheetWidth = 520;
constexpr int padding = 28;

} // namespace

FindSheet::FindSheet(FindState& finding, ReviewState& review, const AppServices& services,
    AccountController& accountController, const ReviewQuery& reviewQuery, FindController& findController,
    QWidget* parent)
    : QDialog(parent)
    , m_finding(finding)
    , m_review(review)
    , m_services(services)
    , m_accountController(accountController)
    , m_reviewQuery(reviewQuery)
    , m_findController(findController)
    , m_middle(new QStackedWidget)
    , m_errorRow(new QWidget)
    , m_error(new TextLabel(QString(), systemFont(13), Brand::bad))
    , m_buy(new LinkButton(SheetTexts::buyCredits()))
    , m_cancel(new QPushButton(SheetTexts::cancel()))
    , m_find(new KeyedButton(SheetTexts::find(), QStringLiteral("\u21A9")))
{
    prepareSheet(this, sheetWidth);
    m_find->setObjectName(QStringLiteral("find"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_buy->setObjectName(QStringLiteral("buyCredits"));
    m_find->setDefault(true);
    m_find->setAutoDefault(true);
    // Keeps Enter on Find: an auto-default button would become the default as soon as it had
    // focus.
    static_cast<QPushButton*>(m_cancel)->setAutoDefault(false);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(
        new TextLabel(SheetTexts::findTitle(), systemFont(pointSize(TextStyle::title2), QFont::DemiBold)));
    auto* intro = new TextLabel(SheetTexts::findIntro(), systemFont(13.5), Brand::muted);
    intro->setWordWrap(true);
    heading->addWidget(intro);

    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    errorLayout->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.circle.fill"), 13, Brand::bad), 0, Qt::AlignTop);
    m_error->setWordWrap(true);
    errorLayout->addWidget(m_error, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_buy);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_find);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(18);
    layout->addLayout(heading);
    layout->addWidget(m_middle);
    layout->addWidget(m_errorRow);
    layout->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_findController.closeFind(); });
    connect(m_find, &QAbstractButton::clicked, this, &FindSheet::find);
    connect(m_buy, &QAbstractButton::clicked, this, [this] { m_accountController.openPricing(); });
    // One tick a second matches elapsed(), which counts whole seconds. refresh() starts and stops
    // the timer.
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &FindSheet::tick);

    m_changes = new ReloadOnChange([this] { refresh(); }, this);
    for (auto signal : { &FindState::findProgressChanged, &FindState::findErrorChanged })
        connect(&finding, signal, m_changes, &ReloadOnChange::schedule);
    for (auto signal : { &ReviewState::productsChanged, &ReviewState::productFilterChanged, &ReviewState::deskChanged })
        connect(&review, signal, m_changes, &ReloadOnChange::schedule);

    // The product it opens on: the one asked for, else the review list's, else the first.
    std::optional<QString> first = finding.findProductID();
    if (!first)
        first = review.productFilter();
    if (!first && !review.products().isEmpty())
        first = review.products().first().id;
    // With no product at all the ID stays empty; load() then returns at once and canFind() is
    // false.
    m_productID = first.value_or(QString());
    // Draws the first page before the fetch is started, so the sheet has content and a size while
    // the places are still on their way.
    refresh();
    load();
}

// ---- State ----

void FindSheet::setProductID(const QString& productID)
{
    if (productID == m_productID)
        return;
    // Must be set before load(), which fetches for m_productID, and before any older answer
    // arrives, since fetchPlaces() compares against it.
    m_productID = productID;
    load();
    // Needed for an empty ID, where load() returns before it asks for a redraw.
    m_changes->schedule();
}

void FindSheet::setAutomatic(bool on)
{
    m_auto = on;
    // Switching to manual with nothing picked starts from the places the automatic choice would
    // use: if that is two places, both chips begin selected. Picks made earlier are kept. Without
    // a loaded answer nothing is filled in, and canFind() stays false until a place is picked.
    if (!on && m_picked.isEmpty() && m_info && m_info->auto_ && m_info->auto_->pick) {
        const QList<QString>& pick = *m_info->auto_->pick;
        m_picked = QSet<QString>(pick.begin(), pick.end());
    }
    m_changes->schedule();
}

void FindSheet::setPicked(const QSet<QString>& picked)
{
    m_picked = picked;
    m_changes->schedule();
}

void FindSheet::setMax(qint64 max)
{
    m_max = max;
    m_changes->schedule();
}

// ---- Derived ----

bool FindSheet::running() const
{
    return m_finding.findProgress().has_value();
}

double FindSheet::cost() const
{
    // Price of one person, from the most specific source: the answer for this product, then the
    // desk's "lead" cost, then the built-in value. While a fetch is under way m_info is empty, so
    // the price may change when the answer arrives.
    if (m_info && m_info->cost)
        return *m_info->cost;
    const std::optional<Desk>& desk = m_review.desk();
    if (desk && desk->costs && desk->costs->contains(QStringLiteral("lead")))
        return desk->costs->value(QStringLiteral("lead"));
    return fallbackCost;
}

std::optional<double> FindSheet::balance() const
{
    // The balance that came with the places wins over the account's. An empty result means
    // unknown, which is not the same as zero: the buy link stays hidden for it.
    if (m_info && m_info->credits && m_info->credits->balance)
        return m_info->credits->balance;
    return m_accountController.credits();
}

bool FindSheet::canFind() const
{
    // Manual mode needs at least one picked place; automatic mode ignores m_picked, even if it
    // still holds earlier picks.
    return !running() && !m_productID.isEmpty() && (m_auto || !m_picked.isEmpty());
}

std::optional<qint64> FindSheet::creditCeiling(double cost, qint64 max)
{
    // Rounds to the nearest whole credit, halves away from zero: 0.5 for each of 25 people is 12.5
    // and gives 13, while 0.25 gives 6.25 and so 6.
    const double product = std::round(cost * double(max));
    // The bound lies just inside the range of qint64. Converting a double beyond that range is
    // undefined, so such a product, like infinity or NaN, is reported as no value.
    if (!std::isfinite(product) || product < -9.2e18 || product > 9.2e18)
        return std::nullopt;
    return qint64(product);
}

std::optional<qint64> FindSheet::creditCeiling() const
{
    return creditCeiling(cost(), m_max);
}

QString FindSheet::autoNote() const
{
    QStringList names;
    if (m_info && m_info->auto_ && m_info->auto_->pick) {
        for (const QString& id : *m_info->auto_->pick) {
            // An ID that the list of available places lacks still gets a name, from the review
            // queue's source names, so no automatic pick is left out of the note.
            const auto place = std::find_if(m_info->available.begin(), m_info->available.end(),
                [&](const Place& candidate) { return candidate.id == id; });
            names.append(place != m_info->available.end() ? place->title() : ReviewQueue::sourceName(id));
        }
    }
    return names.isEmpty() ? SheetTexts::bestPlaces() : SheetTexts::rightNow(names.join(QStringLiteral(", ")));
}

QList<qint64> FindSheet::countOptions() const
{
    if (m_info && m_info->max_choices)
        return *m_info->max_choices;
    return QList<qint64>(counts.begin(), counts.end());
}

qint64 FindSheet::elapsed() const
{
    const std::optional<FindProgress>& progress = m_finding.findProgress();
    if (!progress)
        return 0;
    // The clock may stand before the start time, for instance after it was set back; the result is
    // then 0 rather than negative. Parts of a second are dropped: 12,900 ms gives 12.
    return std::max<qint64>(0, progress->started.msecsTo(m_services.clock->now()) / 1000);
}

int FindSheet::step() const
{
    // The step is estimated from time alone, not reported by the search. Each secondsPerStep moves
    // it on by one, and it stays at 3, the last of the four rows, however long the search takes.
    return int(std::min<qint64>(elapsed() / secondsPerStep, 3));
}

// ---- Actions ----

void FindSheet::load()
{
    if (m_productID.isEmpty())
        return;
    // Drops the previous product's answer and error before the new fetch, so its places and price
    // are not shown for this product. An empty m_info without an error is also what buildForm()
    // takes as "loading".
    m_info.reset();
    m_loadError.reset();
    runDetached(fetchPlaces(m_productID), "Loading the places to search");
    m_changes->schedule();
}

QCoro::Task<void> FindSheet::fetchPlaces(QString productID)
{
    // Taken before the first suspension, because the sheet can be destroyed while the answer is
    // awaited. The check below must test it before it reads m_productID, which is a member of the
    // sheet.
    const StillCurrent still = StillCurrent(this);
    std::optional<SourcesInfo> info;
    std::optional<QString> failure;
    try {
        info = co_await m_findController.sources(productID);
    } catch (const std::exception& error) {
        // Only the text is kept here; it reaches m_loadError after the check that the sheet and
        // the product are still current, so a late failure of an earlier product is not shown.
        // When info is empty below, failure is set, which makes reading it there valid.
        failure = describe(error);
    }
    // An answer for a product no longer picked is dropped without trace.
    if (!still || m_productID != productID)
        co_return;
    if (info) {
        m_info = std::move(info);
        // The count chosen is always one the service offers, and the credits line speaks of it.
        const QList<qint64> offered = countOptions();
        // With m_max at 50 and an offer of 10 and 25, the count becomes 10. An empty offer leaves
        // it as it was.
        if (!offered.isEmpty() && !offered.contains(m_max))
            m_max = offered.first();
    } else
        m_loadError = SheetTexts::couldNotLoadPlaces() + *failure;
    m_changes->schedule();
}

void FindSheet::find()
{
    // Checked again here because the button's enabled state dates from the last redraw, and a
    // search may have started since.
    if (!canFind())
        return;
    // No list at all means automatic; a list means exactly these places.
    std::optional<QStringList> places;
    if (!m_auto) {
        QStringList sorted(m_picked.begin(), m_picked.end());
        // A QSet has no defined order, so sorting makes the same picks always give the same list.
        sorted.sort(Qt::CaseSensitive);
        places = sorted;
    }
    // The choices are passed by value and live in the coroutine, so later edits or the end of the
    // sheet do not affect a search under way.
    runDetached(runFind(m_findController, m_productID, places, m_max), "A search for people");
}

QCoro::Task<void> FindSheet::runFind(
    FindController& findController, QString productID, std::optional<QStringList> places, qint64 max)
{
    // Not tied to the sheet: a search that ends after the sheet closed still points the review
    // list at its people, and closes a sheet opened again meanwhile. The controller goes with the
    // model.
    const StillCurrent here(&findController);
    // An empty result ends here without touching the review list. The controller is used again
    // only if it still exists after the wait.
    const std::optional<qint64> found = co_await findController.findPeople(productID, places, max);
    if (!found || !here)
        co_return;
    findController.showFound(productID);
}

// ---- Drawing ----

void FindSheet::refresh()
{
    const bool searching = running();
    // Null on the first call from the constructor, when the stack has no page yet.
    QWidget* old = m_middle->currentWidget();
    // The page is built anew on each redraw instead of being updated, so whatever must survive,
    // such as the picks and the count, has to be kept in members of the sheet and not in the
    // widgets.
    QWidget* next = searching ? buildProgress() : buildForm();
    m_middle->addWidget(next);
    m_middle->setCurrentWidget(next);
    if (old) {
        m_middle->removeWidget(old);
        // Deletion waits for the event loop, so a page widget whose signal is still being handled
        // is not destroyed under its own handler.
        old->deleteLater();
    }
    if (searching)
        m_ticker.start();
    else
        m_ticker.stop();

    const std::optional<QString>& failure = m_finding.findError();
    // A failed search takes precedence over a failed load of the places, as there is one row for
    // both.
    const QString error = failure ? *failure : m_loadError.value_or(QString());
    m_error->setText(error);
    m_errorRow->setHidden(error.isEmpty());

    const std::optional<double> have = balance();
    const std::optional<qint64> ceiling = creditCeiling();
    // Shown only when both amounts are known and the balance cannot cover the full count: a
    // balance of 5 against a ceiling of 13 shows it, 13 against 13 does not.
    m_buy->setVisible(have && ceiling && *have < double(*ceiling));
    // During a search the button closes the sheet without stopping anything, hence the other label
    // and the tooltip.
    m_cancel->setText(searching ? SheetTexts::close() : SheetTexts::cancel());
    m_cancel->setToolTip(searching ? plainToolTip(SheetTexts::searchKeepsGoing()) : QString());
    m_find->setVisible(!searching);
    m_find->setEnabled(canFind());
    adjustSheet(this);
}

void FindSheet::tick()
{
    // The search ended, or its card is not on screen: a redraw through m_changes picks the right
    // page, and refresh() stops the timer if nothing runs. Otherwise the card is rebuilt directly
    // with the new seconds and step.
    if (!m_progress || !running()) {
        m_changes->schedule();
        return;
    }
    refresh();
}

QWidget* FindSheet::field(const QString& title, QWidget* content)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(new TextLabel(title, systemFont(12, QFont::DemiBold), Brand::muted));
    layout->addWidget(content);
    return box;
}

QWidget* FindSheet::buildForm()
{
    // These point into the page that refresh() is about to delete. Clearing them keeps
    // progressText() from reading a deleted label and makes showsProgress() false; the ones this
    // form needs are set again below.
    m_progress = nullptr;
    m_progressSeconds = nullptr;
    m_picker = nullptr;
    m_productName = nullptr;
    m_chips = nullptr;
    m_loadingPlaces = nullptr;
    m_countButtons.clear();

    auto* form = new QWidget;
    m_form = form;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // The product.
    const QList<Product>& products = m_review.products();
    // A choice is offered only if the review list is not narrowed to one product and there are at
    // least two. Otherwise the product's name is shown, or no field at all if the ID is unknown.
    if (!m_review.productFilter() && products.size() >= 2) {
        m_picker = new QComboBox;
        m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (const Product& product : products)
            m_picker->addItem(product.displayName(), product.id);
        // An ID that is not in the list gives index -1, which leaves the box without a selection.
        m_picker->setCurrentIndex(m_picker->findData(m_productID));
        // activated is sent for a user's choice only, so setting the index above does not start
        // another fetch.
        connect(m_picker, &QComboBox::activated, this,
            [this](int index) { setProductID(m_picker->itemData(index).toString()); });
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(m_picker);
        row->addStretch(1);
        column->addWidget(field(SheetTexts::product(), holder));
    } else if (const std::optional<Product> shown = m_reviewQuery.product(m_productID)) {
        m_productName = new TextLabel(shown->displayName(), systemFont(13.5, QFont::DemiBold), Brand::text);
        column->addWidget(field(SheetTexts::product(), m_productName));
    }

    // Where to look.
    auto* where = new QWidget;
    auto* whereLayout = new QVBoxLayout(where);
    whereLayout->setContentsMargins(0, 0, 0, 0);
    whereLayout->setSpacing(8);
    m_autoRow = new RadioRow(SheetTexts::autoRecommended(), autoNote(), RadioRow::plain());
    m_autoRow->setOn(m_auto);
    m_pickRow = new RadioRow(SheetTexts::pickPlaces(), QString(), RadioRow::plain());
    m_pickRow->setOn(!m_auto);
    connect(m_autoRow, &QAbstractButton::clicked, this, [this] { setAutomatic(true); });
    connect(m_pickRow, &QAbstractButton::clicked, this, [this] { setAutomatic(false); });
    whereLayout->addWidget(m_autoRow);
    whereLayout->addWidget(m_pickRow);
    if (!m_auto) {
        QWidget* places = nullptr;
        // Manual mode has three cases: places to pick from give chips, a fetch without answer or
        // error gives the spinner, and an empty list or a failed load adds nothing here, the
        // failure being shown in the sheet's error row.
        if (m_info && !m_info->available.isEmpty()) {
            m_chips = new FlowChips(m_info->available, m_picked);
            connect(m_chips, &FlowChips::pickedChanged, this, &FindSheet::setPicked);
            places = m_chips;
        } else if (!m_info && !m_loadError) {
            m_loadingPlaces = new QWidget;
            auto* row = new QHBoxLayout(m_loadingPlaces);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            row->addWidget(new Spinner(12));
            row->addWidget(new TextLabel(SheetTexts::loadingPlaces(), systemFont(12.5), Brand::muted));
            row->addStretch(1);
            places = m_loadingPlaces;
        }
        if (places) {
            places->setContentsMargins(26, 0, 0, 0);
            whereLayout->addWidget(places);
        }
    }
    column->addWidget(field(SheetTexts::whereToLook(), where));

    // How many.
    auto* segments = new Segmented;
    for (const qint64 count : countOptions()) {
        QAbstractButton* segment = segments->add(SheetTexts::upTo(count), count == m_max);
        // Lets code that holds the button, as through m_countButtons, read the number without
        // parsing the label.
        segment->setProperty("count", count);
        connect(segment, &QAbstractButton::clicked, this, [this, count] { setMax(count); });
    }
    m_countButtons = segments->buttons();
    auto* holder = new QWidget;
    auto* segmentRow = new QHBoxLayout(holder);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->addWidget(segments);
    segmentRow->addStretch(1);
    column->addWidget(field(SheetTexts::howMany(), holder));

    // What it can cost.
    const std::optional<qint64> ceiling = creditCeiling();
    const std::optional<double> have = balance();
    // Truncated rather than rounded, so 12.9 credits show as 12 and not as 13 that the user does
    // not have. Infinite, NaN or too large values are caught before the conversion to qint64 and
    // shown as unknown.
    const QString haveText = have && std::isfinite(*have) && std::abs(*have) < 9.2e18
        ? QString::number(qint64(std::trunc(*have)))
        : SheetTexts::unknownAmount();
    m_credits = new TextLabel(
        SheetTexts::creditsLine(ceiling ? QString::number(*ceiling) : SheetTexts::unknownAmount(), haveText),
        systemFont(13), Brand::muted);
    m_credits->setWordWrap(true);
    // Room for two lines whatever the numbers: a count with more digits that wraps the line onto a
    // second would make the sheet grow, moving the Find button from under the pointer.
    m_credits->setMinimumHeight(TextLabel(QStringLiteral("\n"), m_credits->font()).sizeHint().height());
    m_credits->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_credits);
    return form;
}

QWidget* FindSheet::buildProgress()
{
    // The form goes away with this redraw, so the pointers into it are cleared; creditsText()
    // relies on m_credits being null here. m_progressSeconds is set anew below.
    m_form = nullptr;
    m_picker = nullptr;
    m_productName = nullptr;
    m_chips = nullptr;
    m_loadingPlaces = nullptr;
    m_countButtons.clear();
    m_credits = nullptr;

    auto* card = new Panel(12, Brand::surface, Brand::border);
    m_progress = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    const std::optional<FindProgress>& progress = m_finding.findProgress();
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new Spinner(14));
    top->addWidget(
        new TextLabel(SheetTexts::findingPeopleFor(progress ? progress->productName : SheetTexts::yourProduct()),
            systemFont(14, QFont::DemiBold), Brand::text),
        1);
    column->addLayout(top);

    // Read once, so all four rows agree even if the clock passes a step boundary during the loop.
    // At step 2, rows 0 and 1 have a check mark, row 2 the dotted circle and row 3 a faint empty
    // one.
    const int current = step();
    for (int i = 0; i < 4; ++i) {
        const bool reached = i <= current;
        const QString symbol = i < current
            ? QStringLiteral("checkmark.circle.fill")
            : (i == current ? QStringLiteral("circle.dotted") : QStringLiteral("circle"));
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new SymbolView(symbol, 13, reached ? Brand::accent : Brand::faint));
        auto* text = new TextLabel(SheetTexts::findStep(i), systemFont(13), reached ? Brand::text : Brand::faint);
        text->setObjectName(QStringLiteral("step") + QString::number(i));
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    // The seconds are fixed when the card is built; they advance because tick() has the whole card
    // rebuilt.
    m_progressSeconds = new TextLabel(SheetTexts::aboutAMinute(elapsed()), systemFont(12.5), Brand::muted);
    m_progressSeconds->setWordWrap(true);
    column->addWidget(m_progressSeconds);
    return card;
}

// ---- What is on screen ----

QString FindSheet::errorText() const
{
    // isHidden() tells whether the row itself was hidden, so the text is also right before the
    // sheet has been shown, when isVisible() would be false for everything in it.
    return m_errorRow->isHidden() ? QString() : m_error->text();
}

QString FindSheet::creditsText() const
{
    return m_credits ? m_credits->text() : QString();
}

QString FindSheet::progressText() const
{
    return m_progressSeconds ? m_progressSeconds->text() : QString();
}

bool FindSheet::showsProgress() const
{
    // The pointer doubles as the flag for the current page: buildProgress() sets it and
    // buildForm() clears it. It can lag behind running() until the next redraw, which is why
    // tick() tests both.
    return m_progress != nullptr;
}

QAbstractButton* FindSheet::findButton() const
{
    return m_find;
}

QAbstractButton* FindSheet::buyCredits() const
{
    return m_buy;
}

} // namespace corvane
