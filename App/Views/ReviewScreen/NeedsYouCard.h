#pragma once

#include "Core/NeedsYou.h"
#include "Views/Widgets/ScreenshotSheet.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QMenu;

namespace corvane {

class LinkButton;
class PostingState;
class ReviewController;
class ReviewState;
class SettingsController;
struct AppServices;
struct ScreenParts;

// The one-line bar of something the user must look at: a captcha, a signed-out site, a post
// that was cut short, a Claude sign-in. It names the problem, offers the one or two actions that
// settle it, a screenshot of what happened and help from Claude, and "Done". A problem that stops
// all posting is on a red wash. The first card can unfold the others ("+2 more").
class NeedsYouCard : public QWidget {
    Q_OBJECT
public:
    // `showAll` is the review screen's switch; the card shows it and flips it through `toggle`.
    NeedsYouCard(const ScreenParts& parts, NeedsYou item, int more, bool showAll, std::function<void()> toggle,
        QWidget* parent = nullptr);

    const NeedsYou& item() const { return m_item; }
    int more() const { return m_more; }
    // Follows the model's flags (an install or sign-in repair running) and the screen's switch.
    void refresh(int more, bool showAll);

    QString headline() const;
    // The site's name, or nothing for an item without a site.
    std::optional<QString> siteName() const;
    // The title of the reply's lead on a card about a reply that may be up, or nothing.
    std::optional<QString> leadName() const;
    // "+2 more" or "Show less", or nothing on a card without others.
    std::optional<QString> moreText() const;
    LinkButton* moreToggle() const { return m_toggle; }
    // The titles of the kind's own controls and the texts beside them, left to right.
    QStringList controls() const;
    QAbstractButton* control(const QString& title) const;
    QMenu* menu() const { return m_menu; }
    QAbstractButton* doneButton() const { return m_done; }
    // The leading mark: a symbol name, "logo-<site>", or empty for none.
    QString mark() const;
    bool washed() const;
    ScreenshotSheet* screenshotSheet() const { return m_sheet; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildControls();
    void addOpen(const QString& title);
    QAbstractButton* addButton(const QString& title, bool prominent, std::function<void()> action);
    void addNote(const QString& text);
    void showScreenshot();

    const ReviewState& m_review;
    PostingState& m_posting;
    ReviewController& m_reviewController;
    SettingsController& m_settingsController;
    const AppServices& m_services;
    NeedsYou m_item;
    int m_more;
    bool m_showAll;
    std::function<void()> m_toggleAll;
    LinkButton* m_toggle = nullptr;
    QWidget* m_controls = nullptr;
    QMenu* m_menu = nullptr;
    QAbstractButton* m_done = nullptr;
    QWidget* m_markWidget = nullptr;
    QString m_mark;
    bool m_fixing = false;
    bool m_installing = false;
    QPointer<ScreenshotSheet> m_sheet;
};

} // namespace corvane
