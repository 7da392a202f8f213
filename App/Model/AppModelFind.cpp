// Finding people and adding products.
#include "Core/URLAppending.h"
#include "Model/AccountController.h"
#include "Model/AppModel.h"
#include "Model/Fetch.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/Desktop.h"
#include "Model/ReviewController.h"
#include "Review/ApprovalStore.h"

#include <QPointer>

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

} // namespace

QCoro::Task<void> AppModel::confirmEmailAndSearch()
{
    const QPointer<AppModel> self(this);
    co_await m_reviewController->refresh();
    if (!self)
        co_return;
    const std::optional<Blocker> after = m_accountController->blocker();
    if (after && after->kind == Blocker::Kind::confirmEmail) {
        say(ModelTexts::notConfirmedYet(), true, false);
        co_return;
    }
    const QList<Product>& products = m_review->products();
    const QList<Lead> leads = m_reviewController->allLeads();
    const QSet<QString>& skips = m_review->localSkips();
    const bool waiting = std::any_of(leads.begin(), leads.end(),
        [&](const Lead& lead) { return ReviewQueue::isToReview(lead, *m_approvals, skips); });
    if (products.isEmpty() || waiting)
        co_return;
    const QString productID = m_review->productFilter().value_or(products.first().id);
    co_await findPeople(productID, std::nullopt, 5);
}

void AppModel::openFind(std::optional<QString> product)
{
    std::optional<QString> chosen = product ? product : m_review->productFilter();
    if (!chosen && !m_review->products().isEmpty())
        chosen = m_review->products().first().id;
    m_finding->setFindProductID(chosen);
    m_finding->setFindError(std::nullopt);
    m_finding->setShowFind(true);
    track(QStringLiteral("find_opened"));
}

QCoro::Task<std::optional<qint64>> AppModel::findPeople(
    QString productID, std::optional<QStringList> places, qint64 max)
{
    const QPointer<AppModel> self(this);
    const quint64 generation = m_generation;
    const std::optional<Product> found = m_reviewController->product(productID);
    const QString name = found ? found->displayName() : ModelTexts::yourProduct();
    m_finding->setFindError(std::nullopt);
    m_finding->setFindProgress(progress(name, now()));
    track(QStringLiteral("find_started"), findStarted(max, !places.has_value()));

    std::optional<FindResult> result;
    std::exception_ptr failure;
    try {
        result = co_await api()->findLeads(productID, places, max);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (generation != m_generation) {
        m_finding->setFindProgress(std::nullopt);
        co_return std::nullopt;
    }
    if (!result) {
        const QString text = describe(failure);
        m_finding->setFindError(text);
        m_finding->setLastFindError(text);
        say(text, true, false);
        track(QStringLiteral("find_failed"));
        m_reviewController->refreshInBackground();
        m_finding->setFindProgress(std::nullopt);
        co_return std::nullopt;
    }

    m_review->setLeadsOf(productID, result->leads);
    if (result->credits && result->credits->balance) {
        std::optional<Desk> desk = m_review->desk();
        if (desk && desk->credits) {
            desk->credits->balance = result->credits->balance;
            m_review->setDesk(desk);
        }
    }
    m_approvals->reconcile(result->leads, now());
    m_review->bumpApprovalsVersion();
    m_reviewController->updateBadge();
    const qint64 count = result->found.value_or(0);
    m_finding->setLastFindError(std::nullopt);
    track(QStringLiteral("find_finished"), findFinished(count));
    say(count >= 1 ? ModelTexts::found(count) : ModelTexts::nobodyNew());
    m_reviewController->refreshInBackground();
    m_finding->setFindProgress(std::nullopt);
    co_return count;
}

QCoro::Task<bool> AppModel::addProductAndFind(QString link)
{
    const QPointer<AppModel> self(this);
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty()) {
        m_finding->setAddProductError(ModelTexts::emptyLink());
        co_return false;
    }
    const QString address = trimmed.left(4).toLower() == u"http" ? trimmed : QStringLiteral("https://") + trimmed;
    m_finding->setAddProductError(std::nullopt);
    m_finding->setAddingProduct(address);
    const quint64 generation = m_generation;

    std::optional<ProductEnvelope> added;
    std::exception_ptr failure;
    try {
        added = co_await api()->addProduct(address);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (!added || generation != m_generation) {
        m_finding->setAddProductError(added ? std::nullopt : std::optional<QString>(describe(failure)));
        m_finding->setAddingProduct(std::nullopt);
        co_return false;
    }
    track(QStringLiteral("product_add"), productAdded(added->existing == true));
    const QString id = added->product.id;
    if (!m_reviewController->product(id)) {
        QList<Product> products = m_review->products();
        products.append(added->product);
        m_review->setProducts(products);
        if (std::optional<Desk> desk = m_review->desk()) {
            desk->products.append(added->product);
            m_review->setDesk(desk);
        }
    }
    m_review->setProductFilter(id);
    m_navigation->setScreen(Screen::review);
    m_finding->setShowAddProduct(false);

    const std::optional<qint64> found = co_await findPeople(id, std::nullopt, 5);
    if (!self)
        co_return false;
    if (!found && m_finding->findError())
        m_finding->setAddProductError(m_finding->findError());
    co_await m_reviewController->refresh();
    if (!self)
        co_return false;
    m_finding->setAddingProduct(std::nullopt);
    co_return true;
}

} // namespace corvane
