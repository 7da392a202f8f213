/*
 * Draws the settings sidebar and binds its list to the model's tab. Choices go one way, from a row
 * through choose to the settings controller, and the display goes the other, from NavigationState
 * through follow to the selection. The list stores no tab of its own, and follow blocks the list's
 * signals so that showing a tab is not taken for choosing one. Back and Escape share one path, the
 * button's clicked signal.
 */
#include "Views/Settings/SettingsSidebar.h"

#include "Model/NavigationState.h"
#include "Model/SettingsController.h"
#include "Views/Settings/SettingsTexts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/SidebarRowDelegate.h"

#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr int backHeight = 28;
constexpr int backInset = 14;
constexpr int backSpacing = 6;

} // namespace

QString symbol(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::account:
        return QStringLiteral("gearshape");
    case SettingsTab::posting:
        return QStringLiteral("paperplane");
    case SettingsTab::claude:
        return QStringLiteral("sparkles");
    case SettingsTab::appearance:
        return QStringLiteral("circle.lefthalf.filled");
    case SettingsTab::advanced:
        return QStringLiteral("slider.horizontal.3");
    }
    return {};
}

BackControl::BackControl(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("settingsBack"));
    setText(SettingsTexts::back());
    // The control paints itself, so assistive technology gets its name here.
    setAccessibleName(SettingsTexts::back());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BackControl::sizeHint() const
{
    // With the fixed vertical policy this height is final, while the width is just a starting
    // value that the layout expands.
    return { 120, backHeight };
}

void BackControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Tints::secondary();
    const QFont chevronFont = systemFont(11, QFont::DemiBold);
    // The symbol's square follows the chevron font instead of a set size. A font height of 14
    // gives a side of 12, placed at y (28 - 12) / 2 = 8 in a strip 28 high.
    const int chevron = QFontMetrics(chevronFont).height() - 2;
    const QRect symbolRect(backInset, (height() - chevron) / 2, chevron, chevron);
    Icons::icon(QStringLiteral("chevron.left"), color).paint(&painter, symbolRect);
    painter.setPen(color);
    // The namespace is spelled out because QWidget has a font() member that would hide the free
    // function here.
    painter.setFont(corvane::font(TextStyle::body));
    // QRect::right() is the last column inside the rectangle, hence the added 1. For a symbol at
    // 14 with side 12 it is 25, so the text starts at 25 + 1 + 6 = 32.
    const int left = symbolRect.right() + 1 + backSpacing;
    painter.drawText(QRect(left, 0, width() - left - backInset, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

SettingsTabList::SettingsTabList(NavigationState& navigation, SettingsController& settingsController, QWidget* parent)
    : QListWidget(parent)
    , m_navigation(navigation)
    , m_settingsController(settingsController)
{
    setObjectName(QStringLiteral("settingsTabs"));
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new SidebarRowDelegate(SymbolRole, std::nullopt, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    for (const SettingsTab tab : allSettingsTabs) {
        auto* item = new QListWidgetItem(title(tab), this);
        // Each row carries its tab as data, so lookups do not depend on row numbers matching the
        // enum's values.
        item->setData(TabRole, int(tab));
        item->setData(SymbolRole, symbol(tab));
    }
    // Two signals are needed. A click on the row that is already current changes no row and
    // arrives only here; the arrow keys arrive only through currentRowChanged. A click on another
    // row fires both, so the controller can be told the same tab twice.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(row(item)); });
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        // Qt reports -1 when no row is current, which is not a choice.
        if (row >= 0)
            choose(row);
    });
    // A click on the empty part of the list deselects in Qt; the tab stays, so the row comes back.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (selectedItems().isEmpty())
            follow();
    });
    connect(&navigation, &NavigationState::settingsTabChanged, this, &SettingsTabList::follow);
    // Shows the tab the model already holds, since the signal above covers later changes only.
    follow();
}

int SettingsTabList::rowOf(SettingsTab tab) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(TabRole).toInt() == int(tab))
            return i;
    return -1;
}

void SettingsTabList::choose(int row)
{
    // choose is public, so rows outside the list are dropped here before item() could return null.
    if (row < 0 || row >= count())
        return;
    m_settingsController.showSettingsTab(SettingsTab(item(row)->data(TabRole).toInt()));
}

void SettingsTabList::follow()
{
    // Without the blocker, setting the row would emit currentRowChanged and send the tab back to
    // the controller, and a selection change could call follow again from within itself.
    const QSignalBlocker quiet(this);
    const int row = rowOf(m_navigation.settingsTab());
    setCurrentRow(row);
    // Qt keeps the current row and the selection apart: a click on the empty part clears the
    // selection while the row stays current. So the row is selected explicitly too.
    item(row)->setSelected(true);
    viewport()->update();
}

SettingsSidebar::SettingsSidebar(NavigationState& navigation, SettingsController& settingsController, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsSidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);
    m_back = new BackControl(this);
    column->addWidget(m_back);
    column->addSpacing(4);
    m_tabs = new SettingsTabList(navigation, settingsController, this);
    auto* listBox = new QVBoxLayout;
    listBox->setContentsMargins(10, 0, 10, 0);
    listBox->addWidget(m_tabs);
    column->addLayout(listBox, 1);

    // Back leaves settings for the review screen, whichever screen came before; the page and the
    // spot stay as they are.
    connect(m_back, &QAbstractButton::clicked, this,
        [&settingsController] { settingsController.showScreen(Screen::review); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The window context lets Escape work wherever the focus is in the window, not just inside the
    // sidebar.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, m_back, &QAbstractButton::click);
}

void SettingsSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Brand::surface2());
    // The border is the last pixel column, painted over the background, so the order of the two
    // fills matters.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), Brand::border());
}

} // namespace corvane
