#pragma once

#include "Core/SiteNotice.h"
#include "Views/Widgets/Panel.h"

class QAbstractButton;

namespace corvane {

class LinkButton;
class SiteNotices;
class TextLabel;

// One notice a site gave while posting (a rate limit, a slow-down, a restriction), explained:
// what happened, why and what to do, with the site's own words a click away and "Got It" to put
// it away. A notice that stops posting sits on a reddish wash, the others on a grey one.
class SiteNoticeCard : public Panel {
    Q_OBJECT
public:
    // `notices` null: the model has no posting, and Got It does nothing.
    SiteNoticeCard(SiteNotices* notices, SiteNotice notice, QWidget* parent = nullptr);

    const SiteNotice& notice() const { return m_notice; }
    bool showSeen() const { return m_showSeen; }
    LinkButton* seenToggle() const { return m_toggle; }
    QAbstractButton* gotIt() const { return m_gotIt; }
    // The site's words as shown, or nothing while they are hidden.
    std::optional<QString> seenText() const;
    QStringList texts() const;

private:
    void setShowSeen(bool show);

    SiteNotices* m_notices;
    SiteNotice m_notice;
    bool m_showSeen = false;
    TextLabel* m_title;
    TextLabel* m_why;
    TextLabel* m_todo;
    LinkButton* m_toggle;
    TextLabel* m_seen;
    QAbstractButton* m_gotIt;
};

} // namespace corvane
