#pragma once

#include "Views/ScreenParts.h"

#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

namespace corvane {

class ReviewDetail;
class SendButton;
class TextLabel;

// The row of decisions under a reply. It shows one of four states, the first that holds: the
// lead is skipped (move it back), its reply is being edited (save, approve, rewrite, cancel), it
// is approved (move it back, then send it or post it by hand), or it waits for review (skip,
// edit, approve and go on). Approving only marks the exact text; the posting run takes it later.
class ReviewActionBar : public QWidget {
    Q_OBJECT
public:
    enum class State { skipped, editing, approved, toReview };

    // The parts' send control and run status null: the model has no posting.
    ReviewActionBar(const ScreenParts& parts, ReviewDetail& detail, QWidget* parent = nullptr);

    // Follows the lead, the editor and the model: rebuilt when the state changes, otherwise only
    // the titles and the enabling of its buttons change.
    void refresh(int sendable);

    State state() const { return m_state; }
    // The button with that title, or null when the state shows none.
    QAbstractButton* button(const QString& title) const;
    QStringList buttonTitles() const;
    // The approved state's Send button, or null.
    SendButton* sendButton() const { return m_send; }
    // The texts shown beside the buttons.
    QStringList notes() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    State stateNow() const;
    bool postsToSite() const;
    // What the approved state says beside its buttons: whether the next Send takes the reply.
    QString approvedNote() const;
    void rebuild();
    void update(int sendable);
    // The editing hint gives way to the buttons in a pane too narrow for both.
    void fitHint();

    // Kept for the Send button, made when the reply is approved.
    ScreenParts m_parts;
    ReviewDetail& m_detail;
    QHBoxLayout* m_layout;
    State m_state = State::toReview;
    bool m_posts = false;
    bool m_built = false;
    SendButton* m_send = nullptr;
    TextLabel* m_approvedNote = nullptr;
    TextLabel* m_hint = nullptr;
    QAbstractButton* m_save = nullptr;
    QAbstractButton* m_approve = nullptr;
    QAbstractButton* m_moveBack = nullptr;
};

} // namespace corvane
