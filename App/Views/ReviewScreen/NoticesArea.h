#pragma once

#include "Views/ScreenParts.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace corvane {

class NeedsYouCard;
class ReviewNote;
class RunPanel;
class SetupNudge;
class TutorialCard;
class SiteNoticeCard;

// The stack of notices at the top of the review screen, in a fixed order: the tutorial card's
// place, the note that automatic posting was turned off, the note about a run that was cut short,
// the run panel, the site notices, what needs the user, and the nudge to sign in before the first
// send. It scrolls beyond 260 points and is left out, divider and all, when it has nothing.
class NoticesArea : public QWidget {
    Q_OBJECT
public:
    explicit NoticesArea(const ScreenParts& parts, QWidget* parent = nullptr);

    // Shows what the model holds now; `approved` is the approved count of the product filter.
    void refresh(int approved);
    // The screen left: the run panel goes (so a clean finish clears) and the needs-you list folds.
    void reset();

    bool empty() const { return m_empty; }
    bool showAllNeeds() const { return m_showAllNeeds; }
    // What is shown, top to bottom.
    QList<QWidget*> items() const;
    TutorialCard* tutorialCard() const { return m_tutorialCard; }
    ReviewNote* autoPostNote() const { return m_autoPostNote; }
    ReviewNote* interruptedNote() const { return m_interruptedNote; }
    RunPanel* runPanel() const { return m_runPanel; }
    QList<SiteNoticeCard*> siteNoticeCards() const { return m_noticeCards; }
    QList<NeedsYouCard*> needsYouCards() const { return m_needCards; }
    SetupNudge* setupNudge() const { return m_nudge; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* padded(QWidget* item, int horizontal, int vertical);
    void place(const QList<QWidget*>& order);
    void fitHeight();

    // Kept for the cards made as their notices come.
    ScreenParts m_parts;
    bool m_showAllNeeds = false;
    bool m_empty = true;
    int m_approved = 0;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_column;

    TutorialCard* m_tutorialCard = nullptr;
    ReviewNote* m_autoPostNote = nullptr;
    ReviewNote* m_interruptedNote = nullptr;
    QString m_interruptedText;
    RunPanel* m_runPanel = nullptr;
    QList<SiteNoticeCard*> m_noticeCards;
    QList<NeedsYouCard*> m_needCards;
    SetupNudge* m_nudge = nullptr;
    QList<QWidget*> m_order;
};

} // namespace corvane
