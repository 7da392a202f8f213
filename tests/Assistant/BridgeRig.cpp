/*
 * Builds the signed-in rig the bridge tests run on and plays the user's part in its dialogs. A
 * tool call goes through the bridge to the model; a question it raises is suspended in a queue
 * until the test answers with a button index. The prompter and posting fakes go in before the
 * model is made, and the bridge comes last because it needs that model.
 */
#include "BridgeRig.h"

#include "Core/Cancellation.h"
#include "Core/NeedsYouStore.h"
#include "Model/Prefs.h"

#include <QCoroSignal>

namespace corvane::test {

QList<NeedsYou> ActionsFake::needsYou() const
{
    return model().needsYouStore().open();
}

QCoro::Task<void> ActionsFake::checkSignIns()
{
    calls.append(QStringLiteral("checkSignIns"));
    model().updatePrefs([](Prefs& prefs) { prefs.signedIn.insert(QStringLiteral("reddit"), QStringLiteral("u/sam")); });
    co_return;
}

QCoro::Task<void> ActionsFake::openToSignIn(QString url)
{
    calls.append(QStringLiteral("openToSignIn ") + url);
    co_return;
}

struct HeldPrompter::Waiting {
    CancellationToken answered;
    int button = -1;
};

void HeldPrompter::answer(int button)
{
    // At least one question must be open, as the list is not checked for being empty.
    const std::shared_ptr<Waiting> waiting = m_waiting.takeFirst();
    // Set before the cancel, which wakes the waiting coroutine to read it; otherwise it could
    // return -1.
    waiting->button = button;
    waiting->answered.cancel();
}

QCoro::Task<int> HeldPrompter::present(PromptQuestion)
{
    // Shared with the list, so the token outlives its removal there while this coroutine still
    // waits on it.
    const auto waiting = std::make_shared<Waiting>();
    m_waiting.append(waiting);
    co_await qCoro(&waiting->answered, &CancellationToken::cancelled);
    const int button = waiting->button;
    co_return button;
}

BridgeRig::BridgeRig(const QList<QJsonObject>& leads, std::shared_ptr<Prompter> held)
{
    if (held)
        services.prompter = std::move(held);
    account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
    for (const QJsonObject& each : leads)
        account->addLead(each);
    actions = std::make_shared<ActionsFake>(*this);
    joinPosting(actions);
    make();
    signInAndRefresh();
    bridge = std::make_unique<DesktopBridgeImpl>(model());
}

DesktopBridge::ActionResult BridgeRig::call(const QString& tool, const QByteArray& arguments)
{
    return await(bridge->perform(tool, JSON::parse(arguments)));
}

QJsonObject BridgeRig::lead(const QString& id, qint64 fit, const QString& source, const QString& status)
{
    return FakeAccount::lead(id, QStringLiteral("p1"), source, status, QStringLiteral("A drafted reply."), fit);
}

QByteArray text(const JSON& value)
{
    return value.data();
}

} // namespace corvane::test
