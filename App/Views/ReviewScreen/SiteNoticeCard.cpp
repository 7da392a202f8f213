/*
 * Lays out one site notice as a card: site icon, title, reason, advice, a link that unfolds the
 * site's own words, and a button to dismiss it. The card works on its own copy of the notice, and
 * its labels are filled once, in the constructor. Afterwards only the link's text and the quoted
 * words' visibility change, both through setShowSeen(). Dismissal is passed on to the notices port
 * with that same copy.
 */
#include "Views/ReviewScreen/SiteNoticeCard.h"

#include "Model/Ports/SiteNotices.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/Theme/ControlSize.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/PlatformIcon.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/PlainText.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

// The base class reads the severity from the parameter before m_notice takes the parameter over by
// move, so everything after that reads m_notice. Members are initialised in the order the header
// declares them, which is why m_notice has to stay declared above the labels and the link.
SiteNoticeCard::SiteNoticeCard(SiteNotices* notices, SiteNotice notice, QWidget* parent)
    : Panel(
        10, notice.severity == SiteNotice::Severity::stop ? &Tints::redWash : &Tints::secondaryWash, nullptr, 1, parent)
    , m_notices(notices)
    , m_notice(std::move(notice))
    , m_title(new TextLabel(m_notice.title, systemFont(13, QFont::DemiBold)))
    , m_why(new TextLabel(m_notice.why, systemFont(12.5), Tints::secondary))
    , m_todo(new TextLabel(m_notice.todo, systemFont(12.5)))
    , m_toggle(new LinkButton(ReviewTexts::whatSiteSaid(label(m_notice.site))))
    , m_seen(new TextLabel(ReviewTexts::quoted(m_notice.seen), systemFont(12), Tints::secondary))
    , m_gotIt(new QPushButton(ReviewTexts::gotIt()))
{
    for (TextLabel* text : { m_title, m_why, m_todo, m_seen })
        text->setWordWrap(true);
    m_seen->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_seen->hide();
    m_toggle->setFont(systemFont(12));

    auto* icon = new PlatformIcon(id(m_notice.site), 16);
    icon->setContentsMargins(0, 1, 0, 0);
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 1, 0, 0);
    iconColumn->addWidget(icon);
    // The stretch takes the spare height, so the icon stays at the top when the text beside it
    // grows.
    iconColumn->addStretch(1);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(m_title);
    column->addWidget(m_why);
    column->addWidget(m_todo);
    column->addWidget(m_toggle, 0, Qt::AlignLeft);
    column->addWidget(m_seen);

    // A holder of its own lets the button stay at the top of the card, with the stretch below it,
    // instead of being centred against the text.
    auto* gotItHolder = new QWidget;
    setControlSize(gotItHolder, ControlSize::small);
    auto* gotItLayout = new QVBoxLayout(gotItHolder);
    gotItLayout->setContentsMargins(0, 0, 0, 0);
    gotItLayout->addWidget(m_gotIt);
    gotItLayout->addStretch(1);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addLayout(iconColumn);
    row->addLayout(column, 1);
    row->addSpacing(8);
    row->addWidget(gotItHolder);

    connect(m_toggle, &QAbstractButton::clicked, this, [this] { setShowSeen(!m_showSeen); });
    connect(m_gotIt, &QAbstractButton::clicked, this, [this] {
        // The handler only passes the dismissal on; it does not hide or delete the card itself.
        if (m_notices)
            m_notices->dismissNotice(m_notice);
    });
}

// Changes the flag, the link's wording and the label together, so the three agree. The two
// wordings can differ in width, hence the request for a new layout of the link.
void SiteNoticeCard::setShowSeen(bool show)
{
    m_showSeen = show;
    const QString site = label(m_notice.site);
    m_toggle->setText(show ? ReviewTexts::hideWhatSiteSaid(site) : ReviewTexts::whatSiteSaid(site));
    m_toggle->updateGeometry();
    m_seen->setVisible(show);
}

std::optional<QString> SiteNoticeCard::seenText() const
{
    // Asks the flag rather than the label's isVisible(), which is also false while a parent widget
    // is not shown.
    if (!m_showSeen)
        return std::nullopt;
    return m_seen->text();
}

QStringList SiteNoticeCard::texts() const
{
    return { m_title->text(), m_why->text(), m_todo->text() };
}

} // namespace corvane
