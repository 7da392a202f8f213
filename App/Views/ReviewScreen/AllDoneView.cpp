/*
 * Shows one of two pages in a stack: the done page with its buttons and links, or the blocker.
 * refresh() picks the page and, for the done page, sets its text and which parts are visible from
 * the two counts it is given and the review state. The find row has a state of its own, m_findFor,
 * set from the product menu and cleared in showEvent(). The button label, the menu's check mark
 * and the find button all go through findTarget(), so they agree on the product.
 */
#include "Views/ReviewScreen/AllDoneView.h"

#include "Model/AccountController.h"
#include "Model/FindController.h"
#include "Model/ReviewNavigation.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/ReviewQueue.h"
#include "Views/ReviewScreen/BlockerView.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/ReviewScreen/SendButton.h"
#include "Views/ScreenParts.h"
#include "Views/Theme/ControlSize.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/EmptyState.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/TintedIcon.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>

namespace corvane {

// Builds both pages once. The labels of the show-all and product buttons and the description stay
// empty until refresh() fills them, so it has to run before the view is shown.
AllDoneView::AllDoneView(const ScreenParts& parts, QWidget* parent)
    : QWidget(parent)
    , m_review(parts.review)
    , m_accountController(parts.accountController)
    , m_reviewQuery(parts.reviewQuery)
    , m_reviewNavigation(parts.reviewNavigation)
    , m_findController(parts.findController)
    , m_stack(new QStackedWidget)
    , m_done(new EmptyState(QStringLiteral("checkmark.circle"), ReviewTexts::allDone(), QString()))
    , m_blocker(new BlockerView(parts.accountController))
    , m_send(new SendButton(parts, SendButton::Style::prominent, false))
    , m_findRow(new QWidget)
    , m_product(new QToolButton)
    , m_productMenu(new QMenu(this))
    , m_links(new QWidget)
    , m_seeApproved(new LinkButton(ReviewTexts::seeApproved()))
    , m_seeSkipped(new LinkButton(ReviewTexts::seeSkipped()))
{
    setControlSize(this, ControlSize::large);
    // The click handlers capture this pointer and not the view; the connections end with the view,
    // so the navigation object has to outlive it.
    ReviewNavigation* target = &m_reviewNavigation;

    auto* showAll = new QPushButton;
    setTintedIcon(showAll, QStringLiteral("tray.full"), &Tints::text);
    connect(showAll, &QAbstractButton::clicked, this, [target] { target->showAllProducts(); });
    m_showAll = showAll;

    m_product->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setTintedIcon(m_product, QStringLiteral("shippingbox"), &Tints::text);
    m_product->setToolTip(ReviewTexts::whichProduct());
    openMenuOnClick(m_product, m_productMenu);
    // aboutToShow comes just before the menu opens, so the entries are made from the products
    // known at that moment.
    connect(m_productMenu, &QMenu::aboutToShow, this, &AllDoneView::rebuildProductMenu);
    auto* findMore = new PrimaryButton(QStringLiteral("magnifyingglass"), ReviewTexts::findMorePeople());
    m_findMore = findMore;
    connect(m_findMore, &QAbstractButton::clicked, this, [this] { m_findController.openFind(findTarget()); });
    auto* findLayout = new QHBoxLayout(m_findRow);
    findLayout->setContentsMargins(0, 0, 0, 0);
    findLayout->setSpacing(8);
    findLayout->addWidget(m_product);
    findLayout->addWidget(m_findMore);

    auto* links = new QHBoxLayout(m_links);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(16);
    links->addWidget(m_seeApproved);
    links->addWidget(m_seeSkipped);
    connect(m_seeApproved, &QAbstractButton::clicked, this, [target] { target->seeApproved(); });
    connect(m_seeSkipped, &QAbstractButton::clicked, this, [target] { target->seeSkipped(); });

    m_done->addAction(m_send);
    m_done->addAction(m_showAll);
    m_done->addAction(m_findRow);
    m_done->addAction(m_links);
    m_stack->addWidget(m_done);
    m_stack->addWidget(m_blocker);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
}

// The values 3, 2, 4 give the ready-to-send text for 3 plus the by-hand text for 2, and the 4
// elsewhere go unmentioned; 0, 2, 4 opens with the 4 instead. The pieces are joined with nothing
// in between, so any space has to come from the texts.
QString AllDoneView::message(int sendable, int manual, int waitingElsewhere)
{
    QString text;
    if (sendable >= 1)
        text = ReviewTexts::readyToSend(sendable);
    else if (waitingElsewhere >= 1)
        text = ReviewTexts::waitingElsewhere(waitingElsewhere);
    else
        text = ReviewTexts::nothingWaiting();
    if (manual >= 1)
        text += ReviewTexts::manualMore(manual);
    return text + ReviewTexts::foundEveryMorning();
}

std::optional<QString> AllDoneView::findTarget() const
{
    if (m_findFor)
        return m_findFor;
    if (const std::optional<QString>& filter = m_review.productFilter())
        return filter;
    const QList<Product>& products = m_review.products();
    if (!products.isEmpty())
        return products.first().id;
    return std::nullopt;
}

void AllDoneView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The product picked for finding more is this showing's only: each time the view comes up it
    // starts from the product filter again. A window coming back from the taskbar is not that.
    if (event->spontaneous() || !m_findFor)
        return;
    m_findFor.reset();
    // The button still names the dropped pick, so its label is set again.
    showProduct();
}

bool AllDoneView::showsBlocker() const
{
    return m_stack->currentWidget() == m_blocker;
}

bool AllDoneView::anySkipped() const
{
    const std::optional<QString>& filter = m_review.productFilter();
    const QSet<QString>& skips = m_review.localSkips();
    const QList<Lead> leads = m_reviewQuery.allLeads();
    return std::any_of(leads.begin(), leads.end(), [&](const Lead& lead) {
        return (!filter || lead.product_id == filter) && ReviewQueue::isSkipped(lead, skips);
    });
}

void AllDoneView::refresh(int sendable, int approved)
{
    const std::optional<Blocker> blocker = m_accountController.blocker();
    // Replies that can be sent outrank a blocker. The early return leaves the done page as it was;
    // the next call that gets past here brings it up to date.
    if (blocker && sendable == 0) {
        m_blocker->setBlocker(*blocker);
        m_stack->setCurrentWidget(m_blocker);
        return;
    }
    m_stack->setCurrentWidget(m_done);
    const int waiting = m_reviewQuery.reviewWaitingElsewhere();
    // What is approved but not sendable is left to post by hand: 5 approved with 3 sendable leaves
    // 2. This needs sendable to be counted among the same approved leads.
    m_done->setDescription(message(sendable, approved - sendable, waiting));
    m_send->setVisible(sendable >= 1);
    m_send->refresh(sendable);
    m_showAll->setVisible(sendable < 1 && waiting >= 1);
    m_showAll->setText(ReviewTexts::showAllProducts(waiting));
    m_findRow->setVisible(!m_review.products().isEmpty());
    showProduct();
    m_seeApproved->setVisible(approved > 0);
    m_seeSkipped->setVisible(anySkipped());
    // isHidden() tells whether a link itself was hidden. isVisible() would also be false while the
    // row or the view is hidden, and the row could then stay hidden for good.
    m_links->setVisible(!m_seeApproved->isHidden() || !m_seeSkipped->isHidden());
}

// The visible label passes through mnemonicSafe() because Qt reads an ampersand in button text as
// a shortcut mark; the accessible name takes the display name as it is.
void AllDoneView::showProduct()
{
    const std::optional<Product> product = m_reviewQuery.product(findTarget());
    m_product->setText(mnemonicSafe(product ? product->displayName() : ReviewTexts::pickAProduct()));
    m_product->setAccessibleName(
        ReviewTexts::findPeopleFor(product ? product->displayName() : ReviewTexts::noProduct()));
}

void AllDoneView::rebuildProductMenu()
{
    m_productMenu->clear();
    auto* group = new QActionGroup(m_productMenu);
    const std::optional<QString> chosen = findTarget();
    for (const Product& product : m_review.products()) {
        QAction* action = m_productMenu->addAction(mnemonicSafe(product.displayName()));
        action->setCheckable(true);
        action->setChecked(chosen == product.id);
        group->addAction(action);
        // The id is copied, since the loop's reference is gone by the time of the click. A pick
        // changes only m_findFor, not the review's product filter.
        connect(action, &QAction::triggered, this, [this, id = product.id] {
            m_findFor = id;
            showProduct();
        });
    }
    m_productMenu->addSeparator();
    FindController* findController = &m_findController;
    connect(m_productMenu->addAction(ReviewTexts::addAProduct()), &QAction::triggered, this,
        [findController] { findController->openAddProduct(); });
}

} // namespace corvane
