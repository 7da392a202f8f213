#pragma once

#include <QWidget>
#include <optional>

class QAbstractButton;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace corvane {

class AccountController;
class BlockerView;
class EmptyState;
class FindController;
class LinkButton;
class ReviewNavigation;
class ReviewQuery;
class ReviewState;
class SendButton;
struct ScreenParts;

// What the review screen shows when nothing is left to review: what is still waiting (approved
// replies, replies in other products, replies to post by hand), the next step (send, show every
// product, find more people for a product) and links to the approved and skipped replies. A
// blocker takes its place while nothing is ready to send.
class AllDoneView : public QWidget {
    Q_OBJECT
public:
    explicit AllDoneView(const ScreenParts& parts, QWidget* parent = nullptr);

    // `sendable`: approved replies of the product filter this computer posts (the Send button's
    // count); `approved`: approved leads of the product filter.
    void refresh(int sendable, int approved);

    // The sentence under the title, from the replies ready to send, those to post by hand and
    // those waiting in other products.
    static QString message(int sendable, int manual, int waitingElsewhere);

    // The product the find-more row is for: the one picked, else the product filter, else the
    // first product.
    std::optional<QString> findTarget() const;

    bool showsBlocker() const;
    BlockerView* blockerView() const { return m_blocker; }
    EmptyState* doneState() const { return m_done; }
    SendButton* sendButton() const { return m_send; }
    QAbstractButton* showAllButton() const { return m_showAll; }
    QWidget* findRow() const { return m_findRow; }
    QToolButton* productMenuButton() const { return m_product; }
    QMenu* productMenu() const { return m_productMenu; }
    QAbstractButton* findMoreButton() const { return m_findMore; }
    LinkButton* seeApprovedLink() const { return m_seeApproved; }
    LinkButton* seeSkippedLink() const { return m_seeSkipped; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildProductMenu();
    void showProduct();
    bool anySkipped() const;

    ReviewState& m_review;
    AccountController& m_accountController;
    const ReviewQuery& m_reviewQuery;
    ReviewNavigation& m_reviewNavigation;
    FindController& m_findController;
    std::optional<QString> m_findFor;
    QStackedWidget* m_stack;
    EmptyState* m_done;
    BlockerView* m_blocker;
    SendButton* m_send;
    QAbstractButton* m_showAll;
    QWidget* m_findRow;
    QToolButton* m_product;
    QMenu* m_productMenu;
    QAbstractButton* m_findMore;
    QWidget* m_links;
    LinkButton* m_seeApproved;
    LinkButton* m_seeSkipped;
};

} // namespace corvane
