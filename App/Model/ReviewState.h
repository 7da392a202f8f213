#pragma once

#include "API/Account.h"
#include "API/AccountSettings.h"
#include "API/Lead.h"
#include "API/Product.h"
#include "API/Receipts.h"
#include "Model/ModelTypes.h"
#include "Model/StateField.h"
#include "Review/ReviewQueue.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <optional>

namespace corvane {

using LeadsByProduct = QMap<QString, QList<Lead>>;
using ReceiptsByProduct = QMap<QString, Receipts>;

// Everything loaded from the web service for the signed-in account, and the review screen's
// filters, local skips and undo steps.
class ReviewState : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<corvane::Desk> desk READ desk WRITE setDesk NOTIFY deskChanged)
    Q_PROPERTY(QList<corvane::Product> products READ products WRITE setProducts NOTIFY productsChanged)
    Q_PROPERTY(corvane::LeadsByProduct leads READ leads WRITE setLeads NOTIFY leadsChanged)
    Q_PROPERTY(corvane::ReceiptsByProduct receipts READ receipts WRITE setReceipts NOTIFY receiptsChanged)
    Q_PROPERTY(std::optional<corvane::AccountSettings> settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(std::optional<QDateTime> lastRefresh READ lastRefresh WRITE setLastRefresh NOTIFY lastRefreshChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing WRITE setIsRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(int approvalsVersion READ approvalsVersion WRITE setApprovalsVersion NOTIFY approvalsVersionChanged)
    Q_PROPERTY(
        std::optional<QString> productFilter READ productFilter WRITE setProductFilter NOTIFY productFilterChanged)
    Q_PROPERTY(std::optional<QString> reviewSource READ reviewSource WRITE setReviewSource NOTIFY reviewSourceChanged)
    Q_PROPERTY(corvane::ReviewQueue::Day reviewDay READ reviewDay WRITE setReviewDay NOTIFY reviewDayChanged)
    Q_PROPERTY(corvane::ReviewQueue::Show reviewShow READ reviewShow WRITE setReviewShow NOTIFY reviewShowChanged)
    Q_PROPERTY(bool peekApproved READ peekApproved WRITE setPeekApproved NOTIFY peekApprovedChanged)
    Q_PROPERTY(
        std::optional<QString> editingLeadID READ editingLeadID WRITE setEditingLeadID NOTIFY editingLeadIDChanged)
    Q_PROPERTY(QSet<QString> localSkips READ localSkips WRITE setLocalSkips NOTIFY localSkipsChanged)
    Q_PROPERTY(QList<corvane::ReviewUndo> undoStack READ undoStack WRITE setUndoStack NOTIFY undoStackChanged)
    Q_PROPERTY(std::optional<QString> focusLeadID READ focusLeadID WRITE setFocusLeadID NOTIFY focusLeadIDChanged)

public:
    using QObject::QObject;

    CORVANE_STATE(std::optional<Desk>, desk, setDesk, std::nullopt)
    CORVANE_STATE(QList<Product>, products, setProducts, {})
    CORVANE_STATE(LeadsByProduct, leads, setLeads, {})
    CORVANE_STATE(ReceiptsByProduct, receipts, setReceipts, {})
    CORVANE_STATE(std::optional<AccountSettings>, settings, setSettings, std::nullopt)
    CORVANE_STATE(std::optional<QDateTime>, lastRefresh, setLastRefresh, std::nullopt)
    CORVANE_STATE(bool, isRefreshing, setIsRefreshing, false)
    CORVANE_STATE(int, approvalsVersion, setApprovalsVersion, 0)
    CORVANE_STATE(std::optional<QString>, productFilter, setProductFilter, std::nullopt)
    CORVANE_STATE(std::optional<QString>, reviewSource, setReviewSource, std::nullopt)
    CORVANE_STATE(ReviewQueue::Day, reviewDay, setReviewDay, ReviewQueue::Day::all)
    CORVANE_STATE(ReviewQueue::Show, reviewShow, setReviewShow, ReviewQueue::Show::toReview)
    CORVANE_STATE(bool, peekApproved, setPeekApproved, false)
    CORVANE_STATE(std::optional<QString>, editingLeadID, setEditingLeadID, std::nullopt)
    CORVANE_STATE(QSet<QString>, localSkips, setLocalSkips, {})
    CORVANE_STATE(QList<ReviewUndo>, undoStack, setUndoStack, {})
    CORVANE_STATE(std::optional<QString>, focusLeadID, setFocusLeadID, std::nullopt)

public:
    // One lead list changed in place; the whole map is not compared again.
    void setLeadsOf(const QString& productID, QList<Lead> leads);
    void bumpApprovalsVersion() { setApprovalsVersion(m_approvalsVersion + 1); }

Q_SIGNALS:
    void deskChanged();
    void productsChanged();
    void leadsChanged();
    void receiptsChanged();
    void settingsChanged();
    void lastRefreshChanged();
    void isRefreshingChanged();
    void approvalsVersionChanged();
    void productFilterChanged();
    void reviewSourceChanged();
    void reviewDayChanged();
    void reviewShowChanged();
    void peekApprovedChanged();
    void editingLeadIDChanged();
    void localSkipsChanged();
    void undoStackChanged();
    void focusLeadIDChanged();
};

} // namespace corvane
