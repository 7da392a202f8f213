#pragma once

#include "API/Account.h"
#include "API/AccountSettings.h"
#include "API/CreditsHistory.h"
#include "API/DeviceCode.h"
#include "API/FindResult.h"
#include "API/Lead.h"
#include "API/LeadsResponse.h"
#include "API/Place.h"
#include "API/Product.h"
#include "API/Receipts.h"
#include "API/Voice.h"

#include <QCoroTask>
#include <optional>

namespace corvane {

// The operations of the maker's web service that the rest of the system depends on. The posting
// engine holds one of these; tests put a fake in its place. Every operation can throw APIError,
// NetworkError, InvalidAddressError or EncodingError.
//
// A fake that overrides the four-value updateLead hides the three-value one when called through
// the fake's own type; add `using CorvaneAPI::updateLead;` to keep it.
class CorvaneAPI {
public:
    virtual ~CorvaneAPI() = default;

    virtual QCoro::Task<DeviceStart> deviceStart(QString client) = 0;
    virtual QCoro::Task<DeviceToken> deviceToken(QString deviceCode) = 0;
    virtual QCoro::Task<Me> me() = 0;
    virtual QCoro::Task<Desk> desk() = 0;
    virtual QCoro::Task<LeadsResponse> leads(QString productID) = 0;
    virtual QCoro::Task<Lead> updateLead(
        QString id, std::optional<QString> status, std::optional<QString> replyDraft, std::optional<QString> postedVia)
        = 0;
    virtual QCoro::Task<Lead> redraft(QString leadID) = 0;
    virtual QCoro::Task<void> markCopied(QString leadID) = 0;
    virtual QCoro::Task<Receipts> receipts(QString productID) = 0;
    virtual QCoro::Task<AccountSettings> settings() = 0;
    virtual QCoro::Task<AccountSettings> updateSettings(AccountSettings settings) = 0;
    virtual QCoro::Task<std::optional<Voice>> voice(QString productID) = 0;
    virtual QCoro::Task<std::optional<Voice>> updateVoice(QString productID, Voice voice) = 0;
    virtual QCoro::Task<CreditsHistory> creditsHistory() = 0;
    // These three fail with APIError::noKey() unless the implementation supplies them.
    virtual QCoro::Task<SourcesInfo> sources(QString productID);
    virtual QCoro::Task<FindResult> findLeads(QString productID, std::optional<QList<QString>> sources, qint64 max);
    virtual QCoro::Task<ProductEnvelope> addProduct(QString url);

    // The form the posting engine uses: never sends "posted_via".
    QCoro::Task<Lead> updateLead(QString id, std::optional<QString> status, std::optional<QString> replyDraft);
};

} // namespace corvane
