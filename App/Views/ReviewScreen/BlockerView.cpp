/*
 * Shows a single blocker as an empty state with a button to resolve it. setBlocker() fills the
 * view, which AllDoneView does right before bringing it up. The clicks go to the account
 * controller, and the view itself changes only with another setBlocker().
 */
#include "Views/ReviewScreen/BlockerView.h"

#include "Model/AccountController.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/EmptyState.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PrimaryButton.h"

#include <QVBoxLayout>

namespace corvane {

BlockerView::BlockerView(AccountController& accountController, QWidget* parent)
    : QWidget(parent)
    , m_accountController(accountController)
    , m_state(new EmptyState(QStringLiteral("exclamationmark.circle"), QString(), QString()))
{
    // The label stays empty until setBlocker() puts in the blocker's own.
    auto* button = new PrimaryButton(QString());
    button->setLarge(true);
    m_button = button;
    m_sendAgain = new LinkButton(ReviewTexts::sendAgainLink());
    m_sendAgain->setToolTip(ReviewTexts::sendAgainHelp());
    m_state->addAction(m_button);
    m_state->addAction(m_sendAgain);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_state);
    connect(m_button, &QAbstractButton::clicked, this, [this] { m_accountController.resolveBlocker(); });
    connect(m_sendAgain, &QAbstractButton::clicked, this, [this] { m_accountController.resendConfirmEmail(); });
}

void BlockerView::setBlocker(const Blocker& blocker)
{
    m_blocker = blocker;
    const bool confirm = blocker.kind == Blocker::Kind::confirmEmail;
    m_state->setSymbol(confirm ? QStringLiteral("envelope.badge") : QStringLiteral("exclamationmark.circle"));
    m_state->setTitle(blocker.title);
    m_state->setDescription(blocker.detail);
    m_button->setText(mnemonicSafe(blocker.button));
    // Labels differ in length from blocker to blocker, so the layout is asked to measure the
    // button again.
    m_button->updateGeometry();
    // Set both ways, as the view is reused: a link shown for confirmEmail must go when another
    // kind follows.
    m_sendAgain->setVisible(confirm);
}

} // namespace corvane
