#pragma once

#include "API/Account.h"
#include "API/AccountSettings.h"
#include "API/Lead.h"
#include "API/Product.h"
#include "Model/LeadMaps.h"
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

// Everything loaded from the web service for the signed-in account, and the review screen's
// filters and local skips.
class ReviewState : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    CORVANE_STATE(std::optional<Desk>, desk, setDesk, std::nullopt)
    CORVANE_STATE(QList<Product>, products, setProducts, {})
    CORVANE_STATE(LeadsByProduct, leads, setLeads, {})
    CORVANE_STATE(ReceiptsByProduct, receipts, setReceipts, {})
    CORVANE_STATE(std::optional<AccountSettings>, settings, setSettings, std::nullopt)
    CORVANE_STATE(std::optional<QDateTime>, lastRefresh, setLastRefresh, std::nullopt)
    CORVANE_STATE(bool, isRefreshing, setIsRefreshing, false)
    // Why the last refresh failed; none once one reaches its end.
    CORVANE_STATE(std::optional<QString>, refreshError, setRefreshError, std::nullopt)
    // When the five-minute loop refreshes next, while it waits for that pass.
    CORVANE_STATE(std::optional<QDateTime>, nextRefreshAt, setNextRefreshAt, std::nullopt)
    CORVANE_STATE(int, approvalsVersion, setApprovalsVersion, 0)
    CORVANE_STATE(std::optional<QString>, productFilter, setProductFilter, std::nullopt)
    CORVANE_STATE(std::optional<QString>, reviewSource, setReviewSource, std::nullopt)
    CORVANE_STATE(ReviewQueue::Day, reviewDay, setReviewDay, ReviewQueue::Day::all)
    CORVANE_STATE(ReviewQueue::Show, reviewShow, setReviewShow, ReviewQueue::Show::toReview)
    CORVANE_STATE(bool, peekApproved, setPeekApproved, false)
    CORVANE_STATE(std::optional<QString>, editingLeadID, setEditingLeadID, std::nullopt)
    CORVANE_STATE(QSet<QString>, localSkips, setLocalSkips, {})
    CORVANE_STATE(std::optional<QString>, focusLeadID, setFocusLeadID, std::nullopt)

public:
    // One lead list changed in place; the whole map is not compared again.
    void setLeadsOf(const QString& productID, QList<Lead> leads);
    void bumpApprovalsVersion() { setApprovalsVersion(m_approvalsVersion + 1); }
};

} // namespace corvane
