// What the model lends posting orchestration, and how it turns posting's events into navigation
// and toasts.
#include "Model/AccountController.h"
#include "Model/AppModel.h"
#include "Model/FounderController.h"
#include "Model/NoticeState.h"
#include "Model/Ports/PostingEvents.h"
#include "Model/Ports/PostingHost.h"
#include "Model/Ports/PostingInputs.h"
#include "Model/PostingState.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Model/ReviewSync.h"

#include <algorithm>

namespace corvane {

namespace {

// The model as posting sees it. Each call is one line into the model, so an operation that moves
// to another part of the model moves here in one line too.
class ModelPostingHost : public PostingHost {
public:
    explicit ModelPostingHost(AppModel& model)
        : m_model(model)
    {
    }

    QList<Lead> allLeads() const override { return m_model.reviewQuery().allLeads(); }
    bool allLeadsLoaded() const override
    {
        const ReviewState& review = m_model.review();
        const QList<Product>& products = review.products();
        return review.desk() && std::all_of(products.begin(), products.end(), [&review](const Product& product) {
            return review.leads().contains(product.id);
        });
    }
    QList<Lead> sentLeads() const override { return m_model.reviewQuery().sentLeads(); }
    QSet<QString> localSkips() const override { return m_model.review().localSkips(); }
    std::optional<Lead> lead(const QString& id) const override { return m_model.reviewQuery().lead(id); }
    bool postsTo(std::optional<Site> site) const override { return m_model.reviewQuery().postsTo(site); }
    std::optional<Blocker> blocker() const override { return m_model.accountController().blocker(); }
    bool postingTermsAgreed() const override { return m_model.postingTermsAgreed(); }
    std::shared_ptr<APIClient> api() const override { return m_model.api(); }
    QCoro::Task<Lead> updateLeadInTurn(std::shared_ptr<APIClient> client, QString id, std::optional<QString> status,
        std::optional<QString> replyDraft, std::optional<QString> postedVia) override
    {
        return m_model.reviewSync().updateLeadInTurn(
            std::move(client), std::move(id), std::move(status), std::move(replyDraft), std::move(postedVia));
    }
    QCoro::Task<void> refresh() override { return m_model.reviewSync().refresh(); }
    void track(const QString& event, const JSON::Object& properties) override { m_model.track(event, properties); }
    void showNextFounderMessage() override { m_model.founderController().showNextFounderMessage(); }

private:
    AppModel& m_model;
};

} // namespace

PostingInputs AppModel::postingInputs()
{
    if (!m_postingEvents) {
        m_postingEvents = new PostingEvents(this);
        // A send that waits for an answer, and a run that starts, bring the review screen, where
        // the question or the run is shown.
        const auto toReview = [this] { m_navigation->setScreen(Screen::review); };
        connect(m_postingEvents, &PostingEvents::heldForTerms, this, toReview);
        connect(m_postingEvents, &PostingEvents::needsBrowserChoice, this, toReview);
        connect(m_postingEvents, &PostingEvents::heldForSetup, this, toReview);
        connect(m_postingEvents, &PostingEvents::runStarted, this, toReview);
        connect(m_postingEvents, &PostingEvents::runEnded, this, [this](const RunEnd&, const QString& summary) {
            if (!summary.isEmpty())
                say(summary, false, false);
        });
        connect(m_postingEvents, &PostingEvents::toast, this,
            [this](const QString& text, bool error, bool undo) { say(text, error, undo); });
        // The command says how the step ended, as a toast would have: the toast still up from before
        // it ("Installing…") goes.
        connect(m_postingEvents, &PostingEvents::runByHand, this, [this](const QString& text, const QString& command) {
            m_notices->setToast(std::nullopt);
            m_posting->setHandCommand(HandCommand{ text, command });
        });
    }
    PostingInputs inputs;
    inputs.approvals = m_approvals.get();
    inputs.log = m_log.get();
    inputs.needsYou = m_needsYouStore.get();
    inputs.siteTimers = m_siteTimers.get();
    inputs.journal = m_journal.get();
    inputs.preferences = m_preferences;
    inputs.state = m_posting;
    inputs.supportDir = m_supportDir;
    inputs.clock = m_services.clock;
    inputs.sleeper = m_services.sleeper;
    inputs.storeWatch = m_services.storeWatch;
    inputs.host = std::make_shared<ModelPostingHost>(*this);
    inputs.events = m_postingEvents;
    return inputs;
}

} // namespace corvane
