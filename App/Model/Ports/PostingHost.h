#pragma once

#include "API/APIClient.h"
#include "API/Lead.h"
#include "Core/JSON.h"
#include "Core/Site.h"
#include "Model/ModelTypes.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace corvane {

// The few things posting orchestration asks of the model beyond its stores: the loaded leads
// and the review's local skips, the account's state, the write queue of lead statuses, a refresh,
// analytics and the next founder message. The model implements it; posting never sees more of
// the model than this.
//
// Main thread. Posting calls it only while the model lives (see PostingInputs::events).
class PostingHost {
public:
    virtual ~PostingHost() = default;

    // Every loaded lead of every product.
    virtual QList<Lead> allLeads() const = 0;
    // Every product of the account has its leads loaded, so `allLeads` holds all of them.
    virtual bool allLeadsLoaded() const = 0;
    // The leads posted already, as the Sent screen lists them.
    virtual QList<Lead> sentLeads() const = 0;
    // The leads the user skipped here whose skip the web service has not taken yet.
    virtual QSet<QString> localSkips() const = 0;
    // The loaded lead with this id, or none.
    virtual std::optional<Lead> lead(const QString& id) const = 0;
    // Whether this computer posts to the site (its posting is on in the preferences).
    virtual bool postsTo(std::optional<Site> site) const = 0;
    // The banner that stops the review screen, or none.
    virtual std::optional<Blocker> blocker() const = 0;
    // The posting terms of this version were agreed.
    virtual bool postingTermsAgreed() const = 0;

    // A web-service client for the account and environment of this moment.
    virtual std::shared_ptr<APIClient> api() const = 0;
    // Writes a lead's status in its turn of the model's write queue, so the web service hears a
    // lead's writes in the order they were made.
    virtual QCoro::Task<Lead> updateLeadInTurn(std::shared_ptr<APIClient> client, QString id,
        std::optional<QString> status, std::optional<QString> replyDraft, std::optional<QString> postedVia)
        = 0;
    // Loads the account's products and leads again.
    virtual QCoro::Task<void> refresh() = 0;

    virtual void track(const QString& event, const JSON::Object& properties) = 0;
    // Shows the next founder message that waits, if any.
    virtual void showNextFounderMessage() = 0;
};

} // namespace corvane
