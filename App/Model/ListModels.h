#pragma once

#include "API/Lead.h"
#include "API/Product.h"
#include "Review/ReviewQueue.h"

#include <QAbstractListModel>
#include <functional>

namespace corvane {

class AppModel;

// Coalesces the changes of a query's inputs into one reload on the next turn of the event loop:
// a refresh that touches products, leads and approvals redraws a list once.
class ReloadOnChange : public QObject {
    Q_OBJECT
public:
    explicit ReloadOnChange(std::function<void()> reload, QObject* parent = nullptr);
    // Reloads soon; several calls before the reload make one.
    void schedule();
    // Every input of the review queries: leads, products, approvals, skips, filters, settings.
    void watchReviewInputs(AppModel& model);

private:
    std::function<void()> m_reload;
    bool m_pending = false;
};

// A list of leads for a screen: the result of one of the model's queries, worked out again
// whenever one of its inputs changes.
class LeadListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        SourceRole,
        SiteLabelRole,
        StatusRole,
        DraftRole,
        FitRole,
        ProductRole,
        ApprovedRole,
    };

    using Query = std::function<QList<Lead>()>;

    LeadListModel(AppModel& model, Query query, QObject* parent = nullptr);

    // The review list, the sent leads, and the approved leads ready to send.
    static LeadListModel* reviewList(AppModel& model, QObject* parent = nullptr);
    static LeadListModel* sentLeads(AppModel& model, QObject* parent = nullptr);
    static LeadListModel* sendable(AppModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Lead>& leads() const { return m_leads; }
    // Works the query out now instead of on the next turn of the loop.
    void reload();

private:
    AppModel& m_model;
    Query m_query;
    QList<Lead> m_leads;
    ReloadOnChange* m_changes;
};

// The account's products, in the service's order.
class ProductListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole };

    explicit ProductListModel(AppModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    void reload();

private:
    AppModel& m_model;
    QList<Product> m_products;
};

// The review list's source chips: each source with its count under the other filters.
class SourceChipListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, NameRole, CountRole };

    explicit SourceChipListModel(AppModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    void reload();

private:
    AppModel& m_model;
    QList<ReviewQueue::SourceCount> m_chips;
    ReloadOnChange* m_changes;
};

} // namespace corvane
