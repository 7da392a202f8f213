/*
 * Feeds views with leads, products and source chips, each list model answering from its own copy
 * of the rows. A change signal leads to a reload, which runs the query again and hands the result
 * to one shared routine that either updates rows in place or resets the model. Leads and chips
 * depend on many inputs, so their signals pass through a helper that merges a burst into one
 * queued reload; products reload directly on their single signal.
 */
#include "Model/ListModels.h"

#include "Model/AppModel.h"
#include "Model/ReviewController.h"
#include "Review/ApprovalStore.h"

namespace corvane {

namespace {

// The four-iterator form also compares lengths, so an added, removed or moved item makes the lists
// differ.
template <class T, class Key> bool sameKeys(const QList<T>& a, const QList<T>& b, Key key)
{
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [&key](const T& x, const T& y) { return key(x) == key(y); });
}

// Replaces the rows: in place when the same items are listed in the same order (a status or a
// draft changed), else as a reset.
template <class T, class Key>
void replaceRows(QAbstractListModel& list, QList<T>& rows, QList<T> fresh, Key key, const std::function<void()>& begin,
    const std::function<void()>& end)
{
    if (sameKeys(rows, fresh, key)) {
        // Tracks the span from the first to the last differing row. If rows 2 and 5 differ, one
        // signal covers 2 to 5, including the unchanged 3 and 4.
        qsizetype first = -1;
        qsizetype last = -1;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows.at(i) == fresh.at(i))
                continue;
            if (first < 0)
                first = i;
            last = i;
        }
        // The new rows must be in place before the signal, since views read them back while
        // handling it.
        rows = std::move(fresh);
        if (first >= 0)
            Q_EMIT list.dataChanged(list.index(int(first)), list.index(int(last)));
        return;
    }
    // The rows may change only between these two calls. They come in as callbacks because Qt's
    // reset functions are protected members of the model.
    begin();
    rows = std::move(fresh);
    end();
}

} // namespace

ReloadOnChange::ReloadOnChange(std::function<void()> reload, QObject* parent)
    : QObject(parent)
    , m_reload(std::move(reload))
{
}

void ReloadOnChange::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    // Queued, so the reload runs after the code that raised the change has returned. With this
    // object as the context, Qt drops the call if the object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the reload, so a change raised during it schedules another one
            // instead of being lost.
            m_pending = false;
            m_reload();
        },
        Qt::QueuedConnection);
}

void ReloadOnChange::watchReviewInputs(AppModel& model)
{
    ReviewState* review = &model.review();
    // The signals in this list must share one signature, because the loop variable has a single
    // type. The settings signal belongs to another class and is connected separately.
    for (auto signal : { &ReviewState::leadsChanged, &ReviewState::productsChanged,
             &ReviewState::approvalsVersionChanged, &ReviewState::localSkipsChanged, &ReviewState::productFilterChanged,
             &ReviewState::reviewSourceChanged, &ReviewState::reviewDayChanged, &ReviewState::reviewShowChanged })
        connect(review, signal, this, &ReloadOnChange::schedule);
    connect(&model.preferences(), &PreferencesState::prefsChanged, this, &ReloadOnChange::schedule);
}

LeadListModel::LeadListModel(AppModel& model, Query query, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model)
    , m_query(std::move(query))
    , m_changes(new ReloadOnChange([this] { reload(); }, this))
{
    m_changes->watchReviewInputs(model);
    // The first rows are stored without reset signals, since no view can be attached during
    // construction.
    m_leads = m_query();
}

// The query keeps a reference to the model, so the model must outlive the list. The parent owns
// the returned list; without one, the caller does.
LeadListModel* LeadListModel::reviewList(AppModel& model, QObject* parent)
{
    return new LeadListModel(
        model, [&model] { return model.reviewController().reviewList(); }, parent);
}

LeadListModel* LeadListModel::sentLeads(AppModel& model, QObject* parent)
{
    return new LeadListModel(
        model, [&model] { return model.reviewController().sentLeads(); }, parent);
}

LeadListModel* LeadListModel::sendable(AppModel& model, QObject* parent)
{
    return new LeadListModel(
        model, [&model] { return model.reviewController().reviewSendable(); }, parent);
}

// Calling this directly does not cancel a reload already queued; that one still runs and compares
// the rows again.
void LeadListModel::reload()
{
    replaceRows(
        *this, m_leads, m_query(), [](const Lead& lead) { return lead.id; }, [this] { beginResetModel(); },
        [this] { endResetModel(); });
}

int LeadListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is one of its own rows, which has no children.
    return parent.isValid() ? 0 : int(m_leads.size());
}

QVariant LeadListModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes of another model or beyond the current rows, which the unchecked row access
    // below relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Lead& lead = m_leads.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return lead.cleanTitle();
    case IdRole:
        return lead.id;
    case SourceRole:
        return lead.source.value_or(QString());
    case SiteLabelRole:
        // Falls back to the raw source text when no site is recognised for the lead.
        return lead.site() ? label(*lead.site()) : lead.source.value_or(QString());
    case StatusRole:
        return lead.status.value_or(QString());
    case DraftRole:
        return lead.reply_draft.value_or(QString());
    case FitRole:
        // A missing fit gives an invalid variant, so that it stays distinct from a fit of zero.
        return lead.fit ? QVariant(*lead.fit) : QVariant();
    case ProductRole:
        return lead.product_id.value_or(QString());
    case ApprovedRole:
        return m_model.approvals().isApproved(lead);
    default:
        return {};
    }
}

// Replaces the base class's names, so QML delegates bind to these and not to "display".
QHash<int, QByteArray> LeadListModel::roleNames() const
{
    return { { IdRole, "id" }, { TitleRole, "title" }, { SourceRole, "source" }, { SiteLabelRole, "siteLabel" },
        { StatusRole, "status" }, { DraftRole, "draft" }, { FitRole, "fit" }, { ProductRole, "product" },
        { ApprovedRole, "approved" } };
}

ProductListModel::ProductListModel(AppModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model)
    , m_products(model.review().products())
{
    // Products only notify when the list really changed, so no coalescing is needed.
    connect(&model.review(), &ReviewState::productsChanged, this, &ProductListModel::reload);
}

void ProductListModel::reload()
{
    // Products are matched by id, so a renamed product updates its row while a new order resets
    // the list.
    replaceRows(
        *this, m_products, m_model.review().products(), [](const Product& product) { return product.id; },
        [this] { beginResetModel(); }, [this] { endResetModel(); });
}

int ProductListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const
{
    // The row is used only after this check, so an outdated index gives an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Product& product = m_products.at(index.row());
    if (role == IdRole)
        return product.id;
    if (role == Qt::DisplayRole || role == NameRole)
        return product.displayName();
    return {};
}

QHash<int, QByteArray> ProductListModel::roleNames() const
{
    return { { IdRole, "id" }, { NameRole, "name" } };
}

SourceChipListModel::SourceChipListModel(AppModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model)
    , m_chips(model.reviewController().sourceChips())
    , m_changes(new ReloadOnChange([this] { reload(); }, this))
{
    // Connected after the chips were first read; no signal can slip in between, as both happen in
    // the constructor on one thread.
    m_changes->watchReviewInputs(model);
}

void SourceChipListModel::reload()
{
    // The count is not part of the key: a chip going from 4 to 5 keeps its place, while a source
    // that appears or disappears resets the list.
    replaceRows(
        *this, m_chips, m_model.reviewController().sourceChips(),
        [](const ReviewQueue::SourceCount& chip) { return chip.key; }, [this] { beginResetModel(); },
        [this] { endResetModel(); });
}

int SourceChipListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_chips.size());
}

QVariant SourceChipListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ReviewQueue::SourceCount& chip = m_chips.at(index.row());
    switch (role) {
    case KeyRole:
        return chip.key;
    case Qt::DisplayRole:
    case NameRole:
        // The shown name is worked out from the key on each read, while the key role returns the
        // stored value for use in filtering.
        return ReviewQueue::sourceName(chip.key);
    case CountRole:
        return chip.count;
    default:
        return {};
    }
}

QHash<int, QByteArray> SourceChipListModel::roleNames() const
{
    return { { KeyRole, "key" }, { NameRole, "name" }, { CountRole, "count" } };
}

} // namespace corvane
