#pragma once

#include "Model/ModelTypes.h"

#include <QWidget>

class QAbstractButton;

namespace corvane {

class AccountController;
class EmptyState;
class LinkButton;

// What stops the review when nothing is ready to send: an e-mail address to confirm, no credits
// left, or a search that failed. It explains the blocker and offers its one way out.
class BlockerView : public QWidget {
    Q_OBJECT
public:
    BlockerView(AccountController& accountController, QWidget* parent = nullptr);

    void setBlocker(const Blocker& blocker);
    const Blocker& blocker() const { return m_blocker; }

    EmptyState* state() const { return m_state; }
    QAbstractButton* button() const { return m_button; }
    // The link to have the e-mail sent again; shown only for an unconfirmed address.
    LinkButton* sendAgain() const { return m_sendAgain; }

private:
    AccountController& m_accountController;
    Blocker m_blocker;
    EmptyState* m_state;
    QAbstractButton* m_button;
    LinkButton* m_sendAgain;
};

} // namespace corvane
