#pragma once

#include "Model/ModelTypes.h"

#include <QListWidget>
#include <QWidget>

namespace corvane {

class AccountController;
class AccountState;
class FindController;
class FounderController;
class NavigationState;
class NoticeState;
class PostingState;
class ProductSwitcher;
class ReviewNavigation;
class ReviewQuery;
class ReviewState;
class RunStatus;
class SendControl;
class SettingsController;
class SidebarFooter;

// The main screens as a list: Review (with the number of replies waiting), Sent and Product. The
// row of the model's screen is the selected one; choosing a row shows its screen.
class ScreenList : public QListWidget {
    Q_OBJECT
public:
    enum Role { ScreenRole = Qt::UserRole + 1, SymbolRole, BadgeRole };

    ScreenList(NavigationState& navigation, SettingsController& settingsController, const ReviewQuery& reviewQuery,
        ReviewNavigation& reviewNavigation, QWidget* parent = nullptr);

    int rowOf(Screen screen) const;
    // The count the Review row shows; 0 shows none.
    int reviewBadge() const;
    // What a click on a row does.
    void choose(int row);

    QSize sizeHint() const override;

private:
    void follow();

    NavigationState& m_navigation;
    SettingsController& m_settingsController;
    const ReviewQuery& m_reviewQuery;
    ReviewNavigation& m_reviewNavigation;
};

// The sidebar column of the main window for every screen but settings: the product switcher, the
// screen list and the footer. It takes only what it hands on to them.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    Sidebar(AccountState& account, ReviewState& review, NoticeState& notices, PostingState& posting, SendControl* send,
        const RunStatus* status, NavigationState& navigation, AccountController& accountController,
        const ReviewQuery& reviewQuery, ReviewNavigation& reviewNavigation, FindController& findController,
        FounderController& founderController, SettingsController& settingsController, QWidget* parent = nullptr);

    ProductSwitcher* switcher() const { return m_switcher; }
    ScreenList* screens() const { return m_screens; }
    SidebarFooter* footer() const { return m_footer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProductSwitcher* m_switcher;
    ScreenList* m_screens;
    SidebarFooter* m_footer;
};

} // namespace corvane
