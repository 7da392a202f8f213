#pragma once

#include <QToolButton>
#include <optional>

class QMenu;

namespace corvane {

class FindController;
class ReviewNavigation;
class ReviewQuery;
class ReviewState;

// The menu at the top of the sidebar that narrows the review screen to one product or shows all
// of them, each entry with the number of replies waiting for review, and "Add a Product…".
class ProductSwitcher : public QToolButton {
    Q_OBJECT
public:
    ProductSwitcher(ReviewState& review, FindController& findController, const ReviewQuery& reviewQuery,
        ReviewNavigation& reviewNavigation, QWidget* parent = nullptr);

    // Leads to review, of one product or (nullopt) of all.
    static int waiting(const ReviewQuery& reviewQuery, const std::optional<QString>& productID);
    // The product the review list is narrowed to, or "All products".
    QString currentName() const;

    // The menu as it is about to show; rebuilt from the model every time it opens.
    QMenu* entries() const { return m_menu; }
    void rebuild();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    ReviewState& m_review;
    FindController& m_findController;
    const ReviewQuery& m_reviewQuery;
    ReviewNavigation& m_reviewNavigation;
    QMenu* m_menu;
};

} // namespace corvane
