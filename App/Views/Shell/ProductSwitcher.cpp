/*
 * Draws the sidebar's product button by hand and fills its menu with one exclusive choice for all
 * products and one per product. The name on the face, its width hint and the spoken name come from
 * currentName, so they agree. A change of the filter or the product list goes through follow,
 * which refreshes the face alone; the menu is filled in rebuild, each time it is about to show. A
 * choice goes out through ReviewNavigation and comes back as the review state's change signal.
 */
#include "Views/Shell/ProductSwitcher.h"

#include "Model/FindController.h"
#include "Model/ReviewNavigation.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Views/Shell/ShellTexts.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/SystemColors.h"
#include "Views/Widgets/PlainText.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>

namespace corvane {

namespace {

constexpr int padX = 10;
constexpr int faceHeight = 30;
constexpr int spacing = 8;
constexpr int symbolSide = 15;
constexpr int chevronSide = 11;

QFont nameFont()
{
    return systemFont(pointSize(TextStyle::body), QFont::Medium);
}

} // namespace

ProductSwitcher::ProductSwitcher(ReviewState& review, FindController& findController, const ReviewQuery& reviewQuery,
    ReviewNavigation& reviewNavigation, QWidget* parent)
    : QToolButton(parent)
    , m_review(review)
    , m_findController(findController)
    , m_reviewQuery(reviewQuery)
    , m_reviewNavigation(reviewNavigation)
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("productSwitcher"));
    setToolTip(ShellTexts::switcherTip());
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setMenu(m_menu);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Filling the menu at this moment keeps its counts and tick current without listening for
    // changes in the leads.
    connect(m_menu, &QMenu::aboutToShow, this, &ProductSwitcher::rebuild);
    connect(&review, &ReviewState::productFilterChanged, this, &ProductSwitcher::follow);
    connect(&review, &ReviewState::productsChanged, this, &ProductSwitcher::follow);
    // Sets the accessible name for the starting state, before a signal has come.
    follow();
}

int ProductSwitcher::waiting(const ReviewQuery& reviewQuery, const std::optional<QString>& productID)
{
    const QList<Lead> ready = reviewQuery.readyLeads();
    if (!productID)
        return int(ready.size());
    // A lead without a match to this id is left out, so the products' counts need not add up to
    // the total for all.
    return int(std::count_if(
        ready.begin(), ready.end(), [&productID](const Lead& lead) { return lead.product_id == productID; }));
}

QString ProductSwitcher::currentName() const
{
    // Falls back to the all-products text both when there is no filter and when the query finds no
    // product for it.
    if (const std::optional<Product> product = m_reviewQuery.product(m_review.productFilter()))
        return product->displayName();
    return ShellTexts::allProducts();
}

void ProductSwitcher::follow()
{
    setAccessibleName(ShellTexts::switcherAccessible(currentName()));
    update();
}

void ProductSwitcher::rebuild()
{
    m_menu->clear();
    auto* group = new QActionGroup(m_menu);
    group->setExclusive(true);
    // An empty string stands for "no filter" within the menu, so the first entry is ticked when
    // the filter is unset. A product's id must therefore not be empty.
    const QString current = m_review.productFilter().value_or(QString());
    const auto entry = [&](const QString& title, const QString& value) {
        // Product names are the user's: an "&" in one is shown, not taken as a shortcut mark.
        QAction* action = m_menu->addAction(mnemonicSafe(title));
        action->setCheckable(true);
        action->setChecked(value == current);
        action->setData(value);
        group->addAction(action);
        // The value is captured by copy because the action outlives this call; the empty string
        // turns back into nullopt here.
        connect(action, &QAction::triggered, this, [this, value] {
            m_reviewNavigation.chooseProduct(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
        });
    };
    entry(ShellTexts::switcherLine(ShellTexts::allProducts(), waiting(m_reviewQuery, std::nullopt)), QString());
    for (const Product& product : m_review.products())
        entry(ShellTexts::switcherLine(product.displayName(), waiting(m_reviewQuery, product.id)), product.id);
    m_menu->addSeparator();
    QAction* add = m_menu->addAction(ShellTexts::addAProduct());
    connect(add, &QAction::triggered, this, [this] { m_findController.openAddProduct(); });
}

QSize ProductSwitcher::sizeHint() const
{
    // Must measure with the font paintEvent draws with. A name 100 wide gives 20 + 15 + 8 + 100 +
    // 8 + 4 + 11 = 166, and painting then leaves it 108.
    const QFontMetrics metrics(nameFont());
    return { padX * 2 + symbolSide + spacing + metrics.horizontalAdvance(currentName()) + spacing + 4 + chevronSide,
        faceHeight };
}

QSize ProductSwitcher::minimumSizeHint() const
{
    // Independent of the name, so a long one cannot force the sidebar wider: 106 in all, which
    // leaves 48 for the elided text.
    return { padX * 2 + symbolSide + spacing * 2 + 4 + chevronSide + 40, faceHeight };
}

void ProductSwitcher::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = systemColor(SystemColor::quaternaryLabel);
    fill.setAlphaF(fill.alphaF() * 0.6f);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), 7), fill);

    const QColor secondary = systemColor(SystemColor::secondaryLabel);
    const int middle = height() / 2;
    Icons::icon(QStringLiteral("shippingbox"), secondary)
        .paint(&painter, QRect(padX, middle - symbolSide / 2, symbolSide, symbolSide));
    // Placed from the right edge, so the name takes up whatever width lies between the two icons.
    const QRect chevron(width() - padX - chevronSide, middle - chevronSide / 2, chevronSide, chevronSide);
    Icons::icon(QStringLiteral("chevron.up.chevron.down"), secondary).paint(&painter, chevron);

    painter.setFont(nameFont());
    painter.setPen(Brand::text());
    const int left = padX + symbolSide + spacing;
    const QRect name(left, 0, chevron.left() - 4 - left, height());
    painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(currentName(), Qt::ElideRight, name.width()));
}

} // namespace corvane
