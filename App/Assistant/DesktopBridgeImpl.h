#pragma once

#include "API/Lead.h"
#include "MCP/DesktopBridge.h"
#include "Model/LeadWriteQueue.h"

#include <QPointer>

namespace corvane {

class AppModel;

// The application's side of the local MCP server: every tool acts through the same model
// operations the window uses, and every answer is computed from the live model at the moment of
// the call. The server runs on the main thread, where the model lives, so no call needs to move
// there; but a call that waits (a dialog, a web request) may find the model gone when it comes
// back, and then answers as for a closed application.
//
// The bridge holds the model weakly: it never keeps it alive.
class DesktopBridgeImpl : public DesktopBridge {
public:
    explicit DesktopBridgeImpl(AppModel& model);

    QCoro::Task<JSON> status() override;
    QCoro::Task<JSON> listReady() override;
    QCoro::Task<JSON> listApproved() override;
    // One approval dialog at a time: a second request waits until the first is answered.
    QCoro::Task<Approval> askUserToApprove(QString leadID) override;
    QCoro::Task<JSON> sendApproved(std::optional<qint64> max) override;
    QCoro::Task<Proof> proof(std::optional<QString> leadID) override;
    QCoro::Task<JSON> pause(bool paused) override;
    QCoro::Task<ActionResult> perform(QString name, JSON arguments) override;

    // The JSON of one lead in tool results.
    static JSON leadJSON(const Lead& lead);

private:
    using Tool = QCoro::Task<ActionResult> (DesktopBridgeImpl::*)(JSON arguments);
    static Tool toolNamed(const QString& name);

    // Lead and run tools
    QCoro::Task<ActionResult> skip(JSON arguments);
    QCoro::Task<ActionResult> unapprove(JSON arguments);
    QCoro::Task<ActionResult> editReply(JSON arguments);
    QCoro::Task<ActionResult> rewriteReply(JSON arguments);
    QCoro::Task<ActionResult> setStatus(JSON arguments);
    QCoro::Task<ActionResult> openThread(JSON arguments);
    QCoro::Task<ActionResult> stopSending(JSON arguments);
    QCoro::Task<ActionResult> listNeedsYou(JSON arguments);
    QCoro::Task<ActionResult> dismissNeedsYou(JSON arguments);
    QCoro::Task<ActionResult> refresh(JSON arguments);

    // Listings
    QCoro::Task<ActionResult> listLeads(JSON arguments);
    QCoro::Task<ActionResult> listSent(JSON arguments);
    QCoro::Task<ActionResult> listProducts(JSON arguments);

    // Products, setup and conversation
    QCoro::Task<ActionResult> listPlaces(JSON arguments);
    QCoro::Task<ActionResult> findPeople(JSON arguments);
    QCoro::Task<ActionResult> addProduct(JSON arguments);
    QCoro::Task<ActionResult> checkSignIns(JSON arguments);
    QCoro::Task<ActionResult> getSettings(JSON arguments);
    QCoro::Task<ActionResult> updateSettings(JSON arguments);
    QCoro::Task<ActionResult> onboardingStatus(JSON arguments);
    QCoro::Task<ActionResult> startSignIn(JSON arguments);
    QCoro::Task<ActionResult> openSiteSignIn(JSON arguments);
    QCoro::Task<ActionResult> finishOnboarding(JSON arguments);
    QCoro::Task<ActionResult> postMessage(JSON arguments);
    QCoro::Task<ActionResult> getMessages(JSON arguments);
    QCoro::Task<ActionResult> getVoice(JSON arguments);
    QCoro::Task<ActionResult> updateVoice(JSON arguments);

    // The lead of the argument "lead_id", looked up in the model's leads now.
    std::optional<Lead> leadOf(const JSON& arguments) const;
    // The product id of the argument "product_id" when the account has that product.
    std::optional<QString> productOf(const JSON& arguments) const;
    QCoro::Task<ActionResult> review(JSON arguments, bool skipping);

    QPointer<AppModel> m_model;
    // The approval dialogs, one after the other.
    LeadWriteQueue m_dialogs;
};

} // namespace corvane
