/*
 * Shows the current list's name and length beside a filter button, and turns picks in that
 * button's menu into calls on ReviewNavigation. The bar keeps no filter of its own: the name, icon
 * and check marks are read from ReviewState, and the source entries come from ReviewQuery. Nothing
 * here listens for model changes, so the labels and the icon stay as they are until refresh() is
 * called with the new length. The menu needs no such call, since it is rebuilt each time it is
 * about to open.
 */
#include "Views/ReviewScreen/FilterBar.h"

#include "Model/ReviewNavigation.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/ReviewQueue.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/TintedIcon.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace corvane {

namespace {

// Adds one checkable entry to the menu and to its group. A QActionGroup is exclusive by default,
// so checking one entry unchecks the others of that group; the list, the source and the day each
// use a group of their own and stay independent.
QAction* choice(QMenu* menu, QActionGroup* group, const QString& title, bool checked)
{
    QAction* action = menu->addAction(mnemonicSafe(title));
    action->setCheckable(true);
    action->setChecked(checked);
    group->addAction(action);
    return action;
}

} // namespace

FilterBar::FilterBar(
    ReviewState& review, const ReviewQuery& reviewQuery, ReviewNavigation& reviewNavigation, QWidget* parent)
    : QWidget(parent)
    , m_review(review)
    , m_reviewQuery(reviewQuery)
    , m_reviewNavigation(reviewNavigation)
    , m_name(new TextLabel(ReviewTexts::listToReview(), systemFont(13, QFont::DemiBold)))
    , m_count(new TextLabel(QStringLiteral("0"), systemFont(13), Tints::secondary))
    , m_button(new QToolButton)
    , m_menu(new QMenu(this))
{
    setFixedHeight(40);
    m_button->setAutoRaise(true);
    openMenuOnClick(m_button, m_menu);
    m_button->setToolTip(ReviewTexts::filterHelp());
    m_button->setIconSize(QSize(16, 16));
    m_button->setObjectName(QStringLiteral("filter"));
    // aboutToShow comes before the menu is laid out on screen, so the entries and their check
    // marks match the model at the moment of opening.
    connect(m_menu, &QMenu::aboutToShow, this, &FilterBar::rebuildMenu);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(6);
    layout->addWidget(m_name);
    layout->addWidget(m_count);
    layout->addStretch(1);
    layout->addWidget(m_button);
    // The icon is right from the start, while the count reads 0 until the first refresh().
    applyIcon();
}

QString FilterBar::name() const
{
    return m_name->text();
}

QString FilterBar::count() const
{
    return m_count->text();
}

bool FilterBar::filterActive() const
{
    const ReviewState& review = m_review;
    return review.reviewSource().has_value() || review.reviewDay() != ReviewQueue::Day::all;
}

void FilterBar::applyIcon()
{
    const bool active = filterActive();
    setTintedIcon(m_button,
        active ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
               : QStringLiteral("line.3.horizontal.decrease.circle"),
        active ? &Brand::accent : &Tints::secondary);
    // A QIcon cannot be asked which symbol it was made from, so the name is kept as a property
    // too; it has to follow the same condition as the icon above.
    m_button->setProperty("symbol",
        active ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
               : QStringLiteral("line.3.horizontal.decrease.circle"));
}

void FilterBar::refresh(int listLength)
{
    const bool skipped = m_review.reviewShow() == ReviewQueue::Show::skipped;
    m_name->setText(skipped ? ReviewTexts::listSkipped() : ReviewTexts::listToReview());
    m_count->setText(QString::number(listLength));
    applyIcon();
}

void FilterBar::rebuildMenu()
{
    // clear() deletes the actions the menu owns, and their connections go with them, so reopening
    // does not pile up entries.
    m_menu->clear();
    // The actions run after this method has returned, so they capture this pointer and the loop's
    // values by copy, not references to locals.
    ReviewNavigation* controller = &m_reviewNavigation;
    const ReviewState& review = m_review;

    m_menu->addSection(ReviewTexts::pickerShow());
    auto* show = new QActionGroup(m_menu);
    for (const ReviewQueue::Show option : ReviewQueue::allShows) {
        const QString title
            = option == ReviewQueue::Show::toReview ? ReviewTexts::listToReview() : ReviewTexts::listSkipped();
        QAction* action = choice(m_menu, show, title, review.reviewShow() == option);
        connect(action, &QAction::triggered, this, [controller, option] { controller->chooseList(option); });
    }

    m_menu->addSection(ReviewTexts::pickerWhere());
    auto* where = new QActionGroup(m_menu);
    QAction* everywhere = choice(m_menu, where, ReviewTexts::everywhere(), !review.reviewSource());
    connect(everywhere, &QAction::triggered, this, [controller] { controller->chooseSource(std::nullopt); });
    for (const ReviewQueue::SourceCount& chip : m_reviewQuery.sourceChips()) {
        const QString title
            = ReviewQueue::sourceName(chip.key) + QStringLiteral(" (") + QString::number(chip.count) + u')';
        // An unset source equals no chip's key, so with no source chosen only the entry for
        // everywhere is checked.
        QAction* action = choice(m_menu, where, title, review.reviewSource() == chip.key);
        // A chip with an empty key clears the source filter, just as the entry for everywhere
        // does.
        connect(action, &QAction::triggered, this, [controller, key = chip.key] {
            controller->chooseSource(key.isEmpty() ? std::nullopt : std::optional<QString>(key));
        });
    }

    m_menu->addSection(ReviewTexts::pickerFound());
    auto* found = new QActionGroup(m_menu);
    for (const ReviewQueue::Day day : ReviewQueue::allDays) {
        QAction* action = choice(m_menu, found, ReviewQueue::label(day), review.reviewDay() == day);
        connect(action, &QAction::triggered, this, [controller, day] { controller->chooseDay(day); });
    }
}

} // namespace corvane
