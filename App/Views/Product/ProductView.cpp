/*
 * Shows one product as a page that is rebuilt whole on each refresh, not patched. The constructor
 * makes the lasting parts: the header and a stack with the empty state as page 0 and the scroll
 * area as page 1. Signals of the review state lead through ReloadOnChange to refresh, which picks
 * the product and has buildContent make the sections. m_rows, m_values and m_websiteLink describe
 * the current content and must be reset whenever m_content goes. The voice dialog hangs on the
 * window instead, so a rebuild leaves it open.
 */
#include "Views/Product/ProductView.h"

#include "Model/AppServices.h"
#include "Model/FindController.h"
#include "Model/Ports/Desktop.h"
#include "Model/ReloadOnChange.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Views/Product/ProductRow.h"
#include "Views/Product/ProductTexts.h"
#include "Views/Product/VoiceSheet.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/Divider.h"
#include "Views/Widgets/EmptyState.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/Panel.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/ScreenHeader.h"
#include "Views/Widgets/SheetFrame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <array>

namespace corvane {

namespace {

constexpr int maxContentWidth = 760;

// The rows of "What Corvane knows" and "More tools". A row without a section shows the voice
// editor instead of opening a page.
struct RowSpec {
    std::optional<ProductSection> section;
    // Plain pointers to literals let the tables be constexpr; text() turns them into strings when
    // a row is made.
    const char16_t* title;
    const char16_t* subtitle;
    const char* symbol;
};

// The order here is the order on the page. A new row needs the array size raised with it; a size
// above the number of entries would leave a zeroed row, and its missing section would make it open
// the voice editor.
constexpr std::array<RowSpec, 4> knowsRows{ {
    { ProductSection::about, u"About your product",
        u"What we read on your site: who it's for, the problem, the price. Fix it if we got it wrong.", "doc.text" },
    { ProductSection::places, u"Where your buyers are", u"The places we search, ranked for this product. Turn any off.",
        "map" },
    { std::nullopt, u"Your voice", u"How replies sound: I or we, tone, phrases you use.", "quote.bubble" },
    { ProductSection::morning, u"Every morning", u"Find up to 5 new people each morning, only strong matches.",
        "sunrise" },
} };

constexpr std::array<RowSpec, 4> toolRows{ {
    { ProductSection::reach, u"People to email",
        u"Businesses that fit, each with a checked work email and a first email drafted.", "envelope" },
    { ProductSection::sales, u"What to say when they answer",
        u"Your story, questions to ask, and honest answers to every no.", "text.bubble" },
    { ProductSection::found, u"Get found on Google and AI answers",
        u"Whether Google and AI answers name you, and what to fix first.", "magnifyingglass" },
    { ProductSection::share, u"Share the list", u"A public page with the posts and fit scores. No names or drafts.",
        "square.and.arrow.up" },
} };

// Reads up to the terminating zero, which the u"" literals of the tables have.
QString text(const char16_t* chars)
{
    return QString::fromUtf16(chars);
}

} // namespace

ProductView::ProductView(ReviewState& review, NoticeState& notices, const AppServices& services,
    const ReviewQuery& reviewQuery, FindController& findController, QWidget* parent)
    : QWidget(parent)
    , m_review(review)
    , m_notices(notices)
    , m_services(services)
    , m_reviewQuery(reviewQuery)
    , m_findController(findController)
    , m_header(new ScreenHeader)
    , m_stack(new QStackedWidget)
    , m_empty(new EmptyState(QStringLiteral("shippingbox"), ProductTexts::noProduct(), ProductTexts::noProductDetail()))
    , m_scrollContent(new QWidget)
{
    auto* add = new QPushButton(ProductTexts::addProduct());
    add->setObjectName(QStringLiteral("addProduct"));
    connect(add, &QPushButton::clicked, this, [this] { m_findController.openAddProduct(); });
    m_empty->addAction(add);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    m_scrollContent->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(m_scrollContent);
    centre->setContentsMargins(20, 16, 20, 24);
    // Two equal stretches, with the content put between them later at index 1; they centre it once
    // it has reached its maximum width.
    centre->addStretch(1);
    centre->addStretch(1);
    scroll->setWidget(m_scrollContent);

    // The order counts: refresh selects the scroll area as index 1.
    m_stack->addWidget(m_empty);
    m_stack->addWidget(scroll);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_stack, 1);

    auto* changes = new ReloadOnChange([this] { refresh(); }, this);
    // The braced list needs one common type, so a signal added here must have the same signature
    // as the others.
    for (auto signal :
        { &ReviewState::productFilterChanged, &ReviewState::productsChanged, &ReviewState::leadsChanged })
        connect(&review, signal, changes, &ReloadOnChange::schedule);
    // The signals report later changes only. Without this first call the stack would stay on the
    // empty state, its first page, even with products present.
    refresh();
}

// Asks for the filtered product first and falls back to the first in the list, so a filter that
// finds nothing still gives a page as long as there are products.
std::optional<Product> ProductView::product() const
{
    if (std::optional<Product> filtered = m_reviewQuery.product(m_review.productFilter()))
        return filtered;
    const QList<Product>& products = m_review.products();
    if (products.isEmpty())
        return std::nullopt;
    return products.first();
}

QString ProductView::title() const
{
    return m_header->title();
}

QString ProductView::subtitle() const
{
    return m_header->subtitle();
}

bool ProductView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

QList<ProductRow*> ProductView::rows() const
{
    return m_rows;
}

// Looked up in the dialog on each call, so no second pointer has to be cleared when the dialog
// deletes itself.
VoiceSheet* ProductView::voiceSheet() const
{
    return m_voiceDialog ? m_voiceDialog->findChild<VoiceSheet*>() : nullptr;
}

// None and empty differ: a product without a usable site has an empty "Website" value, because
// that row is still shown, while a missing one-liner has no row and gives none.
std::optional<QString> ProductView::value(const QString& label) const
{
    if (!m_values.contains(label))
        return std::nullopt;
    return m_values.value(label);
}

// The address and the shown text have opposite preferences. With both a url and a domain, the link
// opens the url but reads as the domain; with a domain alone, https is put in front to make the
// address.
std::optional<ProductView::Website> ProductView::website(const Product& product)
{
    QString address;
    if (product.url)
        address = *product.url;
    else if (product.domain)
        address = QStringLiteral("https://") + *product.domain;
    else
        return std::nullopt;
    // Strict parsing turns malformed text into an invalid url, and so into no link, where the
    // tolerant mode would try to repair it.
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid())
        return std::nullopt;
    QString shown;
    if (product.domain)
        shown = *product.domain;
    else if (!url.host().isEmpty())
        shown = url.host();
    else
        shown = url.toString();
    return Website{ url, shown };
}

void ProductView::refresh()
{
    const std::optional<Product> shown = product();
    const QList<Product>& products = m_review.products();
    m_header->setTitle(shown ? shown->displayName() : ProductTexts::title());
    // The hint needs a choice to point at: without a filter, one product gives an empty subtitle
    // and two give the hint.
    const bool firstOfMany = !m_review.productFilter() && products.size() >= 2;
    m_header->setSubtitle(firstOfMany ? ProductTexts::firstShown() : QString());

    if (!shown) {
        m_stack->setCurrentWidget(m_empty);
        if (m_content) {
            m_content->hide();
            m_content->setParent(nullptr);
            m_content->deleteLater();
            // Cleared because deleteLater frees the widget later, and buildContent tests this
            // pointer to decide whether old content must be removed.
            m_content = nullptr;
        }
        // These hold pointers into the removed content or its texts, and the accessors hand them
        // out, so they may not outlast it.
        m_rows.clear();
        m_values.clear();
        m_websiteLink = nullptr;
        return;
    }
    buildContent(*shown);
    m_stack->setCurrentIndex(1);
}

void ProductView::buildContent(const Product& product)
{
    if (m_content) {
        // Out of the layout at once, deleted once whatever click led here is over.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // externalRow appends to m_rows, so without this the list would still begin with rows about to
    // be deleted.
    m_rows.clear();
    m_values.clear();
    m_websiteLink = nullptr;

    m_content = new QWidget;
    m_content->setMaximumWidth(maxContentWidth);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    // Section 1: what the web service holds.
    QList<QWidget*> facts;
    // Stays null without a usable site, and valueRow then shows the label alone.
    QWidget* site = nullptr;
    if (const std::optional<Website> link = website(product)) {
        m_websiteLink = new LinkButton(link->text);
        m_websiteLink->setObjectName(QStringLiteral("website"));
        m_websiteLink->setFont(corvane::font(TextStyle::body));
        // The url is copied into the handler, since link ends with this block, long before a
        // click.
        connect(m_websiteLink, &QAbstractButton::clicked, this,
            [this, url = link->url] { Desktop::open(m_services.desktop.get(), url); });
        site = m_websiteLink;
        m_values.insert(ProductTexts::website(), link->text);
    } else {
        m_values.insert(ProductTexts::website(), QString());
    }
    facts.append(valueRow(ProductTexts::website(), site));
    // The profile, its one-liner and the text in it can each be missing; in all three cases the
    // row is left out.
    if (product.profile && product.profile->one_liner && !product.profile->one_liner->isEmpty()) {
        auto* line = new TextLabel(*product.profile->one_liner, corvane::font(TextStyle::body), Tints::secondary);
        line->setWordWrap(true);
        line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        facts.append(valueRow(ProductTexts::oneLine(), line, true));
        m_values.insert(ProductTexts::oneLine(), *product.profile->one_liner);
    }
    // A product with no entry gives an empty list, so both counts read 0. Posted is a part of
    // found: five leads with two sent show 5 and 2.
    const QList<Lead> leads = m_review.leads().value(product.id);
    const qint64 posted = std::count_if(leads.begin(), leads.end(), [](const Lead& lead) { return lead.isSent(); });
    // The cast gives both pairs the same type, which the braced list needs.
    for (const auto& [label, count] : { std::pair{ ProductTexts::peopleFound(), qint64(leads.size()) },
             std::pair{ ProductTexts::posted(), posted } }) {
        const QString number = QString::number(count);
        facts.append(valueRow(label, new TextLabel(number, corvane::font(TextStyle::body), Tints::secondary)));
        m_values.insert(label, number);
    }
    column->addWidget(section(product.displayName(), true, facts));

    // Sections 2 and 3: the product's pages, and the voice editor.
    QList<QWidget*> knows;
    // The 2 here and the 3 below tell externalRow which table the index belongs to.
    for (int i = 0; i < int(knowsRows.size()); ++i)
        knows.append(externalRow(product, 2, i));
    column->addWidget(section(ProductTexts::knows(), false, knows));
    QList<QWidget*> tools;
    for (int i = 0; i < int(toolRows.size()); ++i)
        tools.append(externalRow(product, 3, i));
    column->addWidget(section(ProductTexts::moreTools(), false, tools));
    // Takes the spare height in a tall window, so the sections stay together at the top.
    column->addStretch(1);

    // The cast relies on the constructor having given m_scrollContent a QHBoxLayout.
    auto* centre = static_cast<QHBoxLayout*>(m_scrollContent->layout());
    // The weight of 100 against 1 and 1 gives the content nearly all the width up to its maximum.
    // Of 960 free pixels its share would be about 941, so it stops at 760 and the stretches split
    // the remaining 200 evenly. Index 1 is right only once the old content has left the layout.
    centre->insertWidget(1, m_content, 100);
}

// Makes the voice row as well as those that open a page. Section 2 reads knowsRows and any other
// number toolRows; index is not checked, so it must lie within that table.
ProductRow* ProductView::externalRow(const Product& product, int section, int index)
{
    const RowSpec& spec = section == 2 ? knowsRows[size_t(index)] : toolRows[size_t(index)];
    auto* row = new ProductRow(
        QString::fromLatin1(spec.symbol), text(spec.title), text(spec.subtitle), spec.section.has_value());
    row->setObjectName(text(spec.title));
    if (spec.section) {
        const QString host = m_services.servers.production.host();
        row->setToolTip(plainToolTip(ProductTexts::opensOn(host)));
        // The id and page are copied, because product and the row's pointers to it end with the
        // rebuild while the row waits for clicks.
        connect(row, &QAbstractButton::clicked, this,
            [this, id = product.id, page = *spec.section] { m_findController.openProductSection(id, page); });
    } else {
        connect(row, &QAbstractButton::clicked, this, [this, id = product.id] { openVoice(id); });
    }
    m_rows.append(row);
    return row;
}

// Wraps the rows in a titled card and takes them over: adding them to the layout makes them
// children of the card.
QWidget* ProductView::section(const QString& header, bool productHeader, const QList<QWidget*>& rows)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* heading = productHeader
        ? new TextLabel(header, systemFont(pointSize(TextStyle::title3), QFont::DemiBold))
        : new TextLabel(header, systemFont(pointSize(TextStyle::subheadline), QFont::DemiBold), Tints::secondary);
    heading->setContentsMargins(productHeader ? 0 : 10, 0, 0, 0);
    layout->addWidget(heading);

    auto* card = new Panel(10, Brand::surface, Brand::border);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 4, 12, 4);
    cardLayout->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        // Dividers go between rows only, so four rows get three.
        if (i > 0)
            cardLayout->addWidget(new Divider(Qt::Horizontal));
        // Adds to the margins of the row's own layout: a value row ends up with 6 + 4 = 10 pixels
        // above and below, a ProductRow with 6 + 3 = 9.
        rows[i]->setContentsMargins(0, 6, 0, 6);
        cardLayout->addWidget(rows[i]);
    }
    layout->addWidget(card);
    return box;
}

QWidget* ProductView::valueRow(const QString& label, QWidget* value, bool wraps)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(16);
    layout->addWidget(new TextLabel(label, corvane::font(TextStyle::body)), 0, Qt::AlignVCenter);
    if (wraps && value) {
        // Placed without an alignment, the text takes the row's width and the row the height its
        // wrapped lines need; an aligned label keeps the height of one line and is cut.
        QSizePolicy policy = value->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
        value->setSizePolicy(policy);
        layout->addWidget(value, 1);
        return row;
    }
    // Pushes the value to the right edge; with a null value it just keeps the label on the left.
    layout->addStretch(1);
    if (value)
        layout->addWidget(value, 3, Qt::AlignVCenter | Qt::AlignRight);
    return row;
}

void ProductView::openVoice(const QString& productID)
{
    // One voice dialog at a time. It deletes itself on close, which empties the QPointer and lets
    // the next click open a new one.
    if (m_voiceDialog)
        return;
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(ProductTexts::voiceTitle());
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new VoiceSheet(m_notices, m_findController, productID, dialog);
    layout->addWidget(sheet);
    connect(sheet, &VoiceSheet::closeRequested, dialog, &QDialog::accept);
    // Set before the sheet is presented, so the guard above already holds when it appears.
    m_voiceDialog = dialog;
    presentSheet(dialog);
}

} // namespace corvane
