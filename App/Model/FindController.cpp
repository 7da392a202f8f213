// Finding people and adding products; a product's voice, places and web pages.
#include "Model/FindController.h"

#include "Core/DetachedTask.h"
#include "Core/URLAppending.h"
#include "Model/Fetch.h"
#include "Model/FindState.h"
#include "Model/ModelCore.h"
#include "Model/ModelTexts.h"
#include "Model/NavigationState.h"
#include "Model/Ports/Desktop.h"
#include "Model/Prefs.h"
#include "Model/ProductPages.h"
#include "Model/ReviewState.h"
#include "Review/ApprovalStore.h"

namespace corvane {

namespace {

FindProgress progress(QString productName, QDateTime started)
{
    return FindProgress{ std::move(productName), std::move(started) };
}

JSON::Object findStarted(qint64 max, bool automatic)
{
    return JSON::Object{ { QStringLiteral("max"), max }, { QStringLiteral("auto"), automatic } };
}

JSON::Object findFinished(qint64 found)
{
    return JSON::Object{ { QStringLiteral("found"), found } };
}

JSON::Object productAdded(bool existing)
{
    return JSON::Object{ { QStringLiteral("existing"), existing }, { QStringLiteral("from"), QStringLiteral("mac") } };
}

JSON::Object sectionProperty(ProductSection section)
{
    return JSON::Object{ { QStringLiteral("section"), rawValue(section) } };
}

} // namespace

FindController::FindController(ModelCore& core, ReviewCalls review, QObject* parent)
    : QObject(parent)
    , m_core(core)
    , m_reviewCalls(std::move(review))
{
}

// The sheet's product is the one passed in, else the one the review list is held to, else the
// first product. With no products at all it stays nullopt.
void FindController::openFind(std::optional<QString> product)
{
    ReviewState& review = m_core.review();
    FindState& finding = m_core.finding();
    std::optional<QString> chosen = product ? product : review.productFilter();
    if (!chosen && !review.products().isEmpty())
        chosen = review.products().first().id;
    finding.setFindProductID(chosen);
    finding.setFindError(std::nullopt);
    finding.setShowFind(true);
    m_core.track(QStringLiteral("find_opened"));
}

void FindController::closeFind()
{
    m_core.finding().setShowFind(false);
}

void FindController::showFound(const QString& productID)
{
    ReviewState& review = m_core.review();
    if (review.productFilter())
        review.setProductFilter(productID);
    // Day, show, source and the approved peek are all reset, because any of them left from earlier
    // could hide the people just found.
    review.setReviewDay(ReviewQueue::Day::all);
    review.setReviewShow(ReviewQueue::Show::toReview);
    review.setReviewSource(std::nullopt);
    review.setPeekApproved(false);
    closeFind();
}

void FindController::openAddProduct()
{
    m_core.finding().setAddProductError(std::nullopt);
    m_core.finding().setShowAddProduct(true);
}

void FindController::closeAddProduct()
{
    m_core.finding().setShowAddProduct(false);
}

QCoro::Task<std::optional<qint64>> FindController::findPeople(
    QString productID, std::optional<QStringList> places, qint64 max)
{
    // Two guards are taken before the wait because they end differently. When "here" fails,
    // nothing of m_core is touched again; when only the account has changed, the progress is
    // cleared and the answer is dropped.
    const StillCurrent here = m_core.stillHere();
    const StillCurrent still = m_core.sameAccount();
    const std::optional<Product> found = m_reviewCalls.product(productID);
    const QString name = found ? found->displayName() : ModelTexts::yourProduct();
    m_core.finding().setFindError(std::nullopt);
    m_core.finding().setFindProgress(progress(name, m_core.now()));
    // A search without places is reported as automatic; addProductAndFind makes one, with a
    // maximum of 5.
    m_core.track(QStringLiteral("find_started"), findStarted(max, !places.has_value()));

    std::optional<FindResult> result;
    std::exception_ptr failure;
    try {
        result = co_await m_core.api()->findLeads(productID, places, max);
    } catch (...) {
        // The exception is only kept here, so that both guards are tested before its text reaches
        // the user.
        failure = std::current_exception();
    }
    if (!here)
        co_return std::nullopt;
    FindState& finding = m_core.finding();
    if (!still) {
        finding.setFindProgress(std::nullopt);
        co_return std::nullopt;
    }
    if (!result) {
        const QString text = describe(failure);
        finding.setFindError(text);
        // findError is cleared at the start of each search, while this copy stays until a search
        // succeeds.
        finding.setLastFindError(text);
        m_core.say(text, true, false);
        m_core.track(QStringLiteral("find_failed"));
        refreshInBackground();
        // Progress is cleared after the error is in place, so whoever reacts to the end of the
        // search can already read how it went.
        finding.setFindProgress(std::nullopt);
        co_return std::nullopt;
    }

    ReviewState& review = m_core.review();
    m_reviewCalls.putLeads(productID, result->leads);
    if (result->credits && result->credits->balance) {
        // The desk is copied, changed and set back whole. The balance is replaced only when both
        // the answer and the desk carry credits.
        std::optional<Desk> desk = review.desk();
        if (desk && desk->credits) {
            desk->credits->balance = result->credits->balance;
            review.setDesk(desk);
        }
    }
    // A lead whose withdrawal the service has not heard of yet keeps its "approved" out of here.
    QList<Lead> loaded = result->leads;
    const QList<OwedDecision> owed = m_core.prefs().decisionsOwed;
    // For example, with leads A, B and C and a decision still owed for B, reconcile gets A and C,
    // while putLeads above was given all three.
    loaded.removeIf([&owed](const Lead& lead) {
        return std::any_of(
            owed.begin(), owed.end(), [&lead](const OwedDecision& decision) { return decision.leadID == lead.id; });
    });
    m_core.approvals().reconcile(loaded, m_core.now());
    review.bumpApprovalsVersion();
    m_reviewCalls.updateBadge();
    // An answer without a count is taken as 0. The caller can tell that from a failed or abandoned
    // search, which returns nullopt.
    const qint64 count = result->found.value_or(0);
    finding.setLastFindError(std::nullopt);
    m_core.track(QStringLiteral("find_finished"), findFinished(count));
    m_core.say(count >= 1 ? ModelTexts::found(count) : ModelTexts::nobodyNew());
    refreshInBackground();
    finding.setFindProgress(std::nullopt);
    co_return count;
}

// Adds the product, shows it in the review list, searches for people and then refreshes the queue.
// A failed search still gives true, since the product was added. False means that the link was
// empty, the add failed, the account changed during the add, or the "here" guard failed after a
// wait.
QCoro::Task<bool> FindController::addProductAndFind(QString link)
{
    const StillCurrent here = m_core.stillHere();
    FindState& finding = m_core.finding();
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty()) {
        finding.setAddProductError(ModelTexts::emptyLink());
        co_return false;
    }
    const QString address = trimmed.left(4).toLower() == u"http" ? trimmed : QStringLiteral("https://") + trimmed;
    finding.setAddProductError(std::nullopt);
    finding.setAddingProduct(address);
    const StillCurrent still = m_core.sameAccount();

    std::optional<ProductEnvelope> added;
    std::exception_ptr failure;
    try {
        added = co_await m_core.api()->addProduct(address);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!here)
        co_return false;
    // A failed add and a changed account share this exit. If the add itself succeeded, there is no
    // exception to describe, so the error is set to nullopt.
    if (!added || !still) {
        finding.setAddProductError(added ? std::nullopt : std::optional<QString>(describe(failure)));
        finding.setAddingProduct(std::nullopt);
        co_return false;
    }
    m_core.track(QStringLiteral("product_add"), productAdded(added->existing == true));
    ReviewState& review = m_core.review();
    const QString id = added->product.id;
    // A product that is already known is not appended a second time. The desk keeps a product list
    // of its own, so a new one goes into both lists without waiting for the refresh.
    if (!m_reviewCalls.product(id)) {
        QList<Product> products = review.products();
        products.append(added->product);
        review.setProducts(products);
        if (std::optional<Desk> desk = review.desk()) {
            desk->products.append(added->product);
            review.setDesk(desk);
        }
    }
    // The filter, the screen and the form are settled before the search, so the new product's
    // review list is in view while findPeople runs.
    review.setProductFilter(id);
    m_core.navigation().setScreen(Screen::review);
    finding.setShowAddProduct(false);

    const std::optional<qint64> found = co_await findPeople(id, std::nullopt, 5);
    if (!here)
        co_return false;
    // findPeople also returns nullopt when the account has changed, and then it sets no error, so
    // both are tested before the text is copied.
    if (!found && finding.findError())
        finding.setAddProductError(finding.findError());
    // findPeople has started a refresh that nobody waits for. This one is awaited, so
    // addingProduct stays set until the queue has been refreshed.
    co_await m_reviewCalls.refresh();
    if (!here)
        co_return false;
    finding.setAddingProduct(std::nullopt);
    co_return true;
}

void FindController::refreshInBackground()
{
    // Run detached, so findPeople can return its result without waiting for the refresh.
    runDetached(m_reviewCalls.refresh(), "Refreshing the review queue");
}

// Thrown inside the coroutine, so the caller gets it where it awaits the answer.
void FindController::requireKnown(const QString& productID) const
{
    if (!m_reviewCalls.product(productID))
        throw UnknownProductError();
}

QCoro::Task<std::optional<Voice>> FindController::voice(QString productID)
{
    requireKnown(productID);
    co_return co_await m_core.api()->voice(productID);
}

QCoro::Task<std::optional<Voice>> FindController::updateVoice(QString productID, Voice voice)
{
    // The id is checked before the request is made, so an unknown product's voice is not sent.
    requireKnown(productID);
    co_return co_await m_core.api()->updateVoice(productID, std::move(voice));
}

QCoro::Task<SourcesInfo> FindController::sources(QString productID)
{
    requireKnown(productID);
    co_return co_await m_core.api()->sources(productID);
}

std::optional<QUrl> FindController::productWebURL(const QString& productID, ProductSection section) const
{
    // An id that would change the address's structure is refused rather than followed.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(productID));
    // Encoding has already turned an id such as a/b into a%2Fb, so its slash cannot split the
    // path. Only an empty id is refused here.
    if (segment.isEmpty())
        return std::nullopt;
    // For the id p1 the appended text is #/product/p1/ followed by the section's raw value.
    return cvAppending(m_core.baseURL(), QStringLiteral("#/product/") + segment + u'/' + rawValue(section));
}

void FindController::openProductSection(const QString& productID, ProductSection section)
{
    // Tracked before the address is built, so the event is counted even when no page can be
    // opened.
    m_core.track(QStringLiteral("product_section_opened"), sectionProperty(section));
    if (const std::optional<QUrl> page = productWebURL(productID, section); page && m_core.services().desktop)
        m_core.services().desktop->openUrl(*page);
}

} // namespace corvane
