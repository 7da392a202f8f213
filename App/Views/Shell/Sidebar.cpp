/*
 * Lays out the sidebar as product switcher, screen list and footer, and keeps the list in step
 * with the model. A click or key in the list goes through choose() to the settings controller,
 * which is asked to show the screen. The selection and the review badge come back through
 * follow(), run when the navigation or the review query changes. follow() blocks the list's
 * signals while it selects, so the model's changes are not taken for the user's.
 */
#include "Views/Shell/Sidebar.h"

#include "Model/NavigationState.h"
#include "Model/ReloadOnChange.h"
#include "Model/ReviewNavigation.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Model/SettingsController.h"
#include "Views/Shell/ProductSwitcher.h"
#include "Views/Shell/ShellTexts.h"
#include "Views/Shell/SidebarFooter.h"
#include "Views/Theme/Brand.h"
#include "Views/Widgets/SidebarRowDelegate.h"

#include <QPainter>
#include <QVBoxLayout>

namespace corvane {

namespace {

struct Row {
    Screen screen;
    // A function, not a text: it is called when the list is filled.
    QString (*title)();
    const char* symbol;
};

// The order here is the order on screen. The review row must stay, because follow() and
// reviewBadge() use its item without checking that it was found.
const std::array<Row, 3> rows{ {
    { Screen::review, &ShellTexts::review, "tray" },
    { Screen::sent, &ShellTexts::sent, "paperplane" },
    { Screen::product, &ShellTexts::product, "shippingbox" },
} };

} // namespace

ScreenList::ScreenList(NavigationState& navigation, SettingsController& settingsController,
    const ReviewQuery& reviewQuery, ReviewNavigation& reviewNavigation, QWidget* parent)
    : QListWidget(parent)
    , m_navigation(navigation)
    , m_settingsController(settingsController)
    , m_reviewQuery(reviewQuery)
    , m_reviewNavigation(reviewNavigation)
{
    setObjectName(QStringLiteral("screenList"));
    setFrameShape(QFrame::NoFrame);
    // The delegate is told which roles hold the symbol and the badge; the items filled in below
    // must use the same ones.
    setItemDelegate(new SidebarRowDelegate(SymbolRole, BadgeRole, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The list and its viewport paint no background, so the surface painted by the sidebar shows
    // through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    for (const Row& row : rows) {
        auto* item = new QListWidgetItem(row.title(), this);
        item->setData(ScreenRole, int(row.screen));
        item->setData(SymbolRole, QString::fromLatin1(row.symbol));
        item->setData(BadgeRole, 0);
    }
    // Needed besides the row change below: a click on the current row changes no row but still has
    // to hide the approved replies. A click on another row can run choose() twice, so it must stay
    // harmless to repeat.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(this->row(item)); });
    // Keys move the selection; a change that selects no row does nothing.
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            choose(row);
    });

    auto* changes = new ReloadOnChange([this] { follow(); }, this);
    connect(&reviewQuery, &ReviewQuery::changed, changes, &ReloadOnChange::schedule);
    connect(&navigation, &NavigationState::screenChanged, this, &ScreenList::follow);
    follow();
}

// Searches by the stored screen, not by position, and gives -1 for a screen that has no row.
int ScreenList::rowOf(Screen screen) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(ScreenRole).toInt() == int(screen))
            return i;
    return -1;
}

int ScreenList::reviewBadge() const
{
    return item(rowOf(Screen::review))->data(BadgeRole).toInt();
}

// Only asks for the screen; the selection is set by follow() once the navigation reports the
// change.
void ScreenList::choose(int row)
{
    if (row < 0 || row >= count())
        return;
    const auto screen = Screen(item(row)->data(ScreenRole).toInt());
    m_settingsController.showScreen(screen);
    m_reviewNavigation.hideApproved();
}

void ScreenList::follow()
{
    item(rowOf(Screen::review))->setData(BadgeRole, m_reviewQuery.snapshot().waitingAll);
    const int row = rowOf(m_navigation.screen());
    // Without this, selecting the row of a screen opened from elsewhere would emit
    // currentRowChanged and run choose(), hiding the approved replies though nobody used the list.
    const QSignalBlocker quiet(this);
    if (row >= 0) {
        setCurrentRow(row);
    } else {
        // Selection and current row are separate in Qt. Both are reset, so no row looks chosen and
        // a later move to any row counts as a change.
        clearSelection();
        setCurrentRow(-1);
    }
    viewport()->update();
}

QSize ScreenList::sizeHint() const
{
    // Room for every row plus 4 pixels, which matters because the scroll bars are off: three rows
    // ask for three row heights and 4.
    return { 200, count() * SidebarRowDelegate::rowHeight + 4 };
}

Sidebar::Sidebar(AccountState& account, ReviewState& review, NoticeState& notices, PostingState& posting,
    SendControl* send, const RunStatus* status, NavigationState& navigation, AccountController& accountController,
    const ReviewQuery& reviewQuery, ReviewNavigation& reviewNavigation, FindController& findController,
    FounderController& founderController, SettingsController& settingsController, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    auto* column = new QVBoxLayout(this);
    // No side margins here: the switcher and the list bring their own 10 pixels, while the footer
    // gets the full width.
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);

    m_switcher = new ProductSwitcher(review, findController, reviewQuery, reviewNavigation, this);
    auto* switcherBox = new QVBoxLayout;
    switcherBox->setContentsMargins(10, 0, 10, 6);
    switcherBox->addWidget(m_switcher);
    column->addLayout(switcherBox);

    m_screens = new ScreenList(navigation, settingsController, reviewQuery, reviewNavigation, this);
    auto* listBox = new QVBoxLayout;
    listBox->setContentsMargins(10, 0, 10, 0);
    listBox->addWidget(m_screens);
    // The list alone stretches, so it takes the spare height and keeps the footer at the bottom.
    column->addLayout(listBox, 1);

    m_footer = new SidebarFooter(account, review, notices, posting, send, status, navigation, accountController,
        reviewQuery, founderController, settingsController, this);
    column->addWidget(m_footer);
}

void Sidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Filled first, as the hairline is drawn over its last column: at a width of 220 that is x
    // 219.
    painter.fillRect(rect(), Brand::surface2());
    // A hairline between the sidebar and the screen.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), Brand::border());
}

} // namespace corvane
