#pragma once

#include <QWidget>

class QMenu;
class QToolButton;

namespace corvane {

class ReviewNavigation;
class ReviewQuery;
class ReviewState;
class SymbolView;
class TextLabel;

// The bar above the lead list: which list is shown ("To review" or "Skipped") and how long it
// is, and the filter menu that switches lists and narrows them by source and by the day the lead
// was found. Every choice is kept in the model, so it outlives the screen.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    FilterBar(ReviewState& review, const ReviewQuery& reviewQuery, ReviewNavigation& reviewNavigation,
        QWidget* parent = nullptr);

    // Shows the list's name, its length, and whether a filter is on.
    void refresh(int listLength);
    // Fills the menu from the model as it stands; done each time it opens.
    void rebuildMenu();

    QMenu* menu() const { return m_menu; }
    QToolButton* menuButton() const { return m_button; }
    QString name() const;
    QString count() const;
    // A source or a day other than all days is chosen.
    bool filterActive() const;

private:
    void applyIcon();

    ReviewState& m_review;
    const ReviewQuery& m_reviewQuery;
    ReviewNavigation& m_reviewNavigation;
    TextLabel* m_name;
    TextLabel* m_count;
    QToolButton* m_button;
    QMenu* m_menu;
};

} // namespace corvane
