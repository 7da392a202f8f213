/*
 * Hosts the settings page for the model's current tab and brings an asked-for spot into view.
 * Navigation signals drive it: a tab or screen change rebuilds the page view, and a focus change
 * starts a scroll. A scroll has two halves, scrollTo waiting on the shared sleeper and scrollNow
 * then looking up the spot and animating the scroll bar. The id rather than a widget is carried
 * across the wait, because a rebuild in between replaces the view and its spots.
 */
#include "Views/Settings/SettingsPage.h"

#include "Core/Cancellation.h"
#include "Core/DetachedTask.h"
#include "Model/AppServices.h"
#include "Model/NavigationState.h"
#include "Views/Settings/AdvancedSettings.h"
#include "Views/Settings/AppearanceSettings.h"
#include "Views/Settings/ClaudeSettings.h"
#include "Views/Settings/GeneralSettings.h"
#include "Views/Settings/PostingSettings.h"
#include "Views/Settings/SettingsSpot.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"

#include <QCoroTask>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr int columnSpacing = 28;

// Waits, then scrolls; a wait cut short scrolls all the same. Nothing when the page is gone.
QCoro::Task<void> scrollLater(std::shared_ptr<Sleeper> sleeper, QPointer<QWidget> page, std::function<void()> scroll,
    std::chrono::milliseconds wait)
{
    try {
        co_await sleeper->sleep(wait);
    } catch (const CancelledError&) {
    }
    // The pointer is tested after the wait, not before, since the page can be destroyed meanwhile.
    // The callback holds a bare this and relies on that test.
    if (page)
        scroll();
}

} // namespace

QWidget* makeSettingsView(SettingsTab tab, const ScreenParts& parts, QWidget* parent)
{
    switch (tab) {
    case SettingsTab::account:
        return new GeneralSettings(parts, parent);
    case SettingsTab::posting:
        return new PostingSettings(parts, parent);
    case SettingsTab::claude:
        return new ClaudeSettings(parts, parent);
    case SettingsTab::appearance:
        // The appearance page takes just the two parts it uses; the other pages take the whole
        // set.
        return new AppearanceSettings(parts.preferences, parts.settingsController, parent);
    case SettingsTab::advanced:
        return new AdvancedSettings(parts, parent);
    }
    return nullptr;
}

SettingsPage::SettingsPage(const ScreenParts& parts, QWidget* parent)
    : QWidget(parent)
    , m_parts(parts)
{
    setObjectName(QStringLiteral("settingsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    // The column is centred in the full width; beyond 680 points the rest is empty margin.
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    m_column = new QWidget(holder);
    m_column->setMaximumWidth(columnWidth);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretches of 1, 100 and 1 give the column nearly all the width until it reaches its maximum.
    // From there the two outer stretches share what is left equally, which centres it.
    centring->addWidget(m_column, 100);
    centring->addStretch(1);
    m_stack = new QVBoxLayout(m_column);
    m_stack->setContentsMargins(40, 28, 40, 48);
    m_stack->setSpacing(columnSpacing);
    m_heading = new TextLabel(QString(), systemFont(26, QFont::DemiBold), Tints::text, m_column);
    m_heading->setObjectName(QStringLiteral("settingsHeading"));
    m_stack->addWidget(m_heading);
    // The closing stretch keeps a short page at the top. It also fixes the order rebuild relies
    // on: heading at 0, page view at 1, stretch last.
    m_stack->addStretch(1);
    m_scroll->setWidget(holder);

    m_scrolling = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    m_scrolling->setDuration(300);
    m_scrolling->setEasingCurve(QEasingCurve::InOutQuad);

    NavigationState& navigation = parts.navigation;
    connect(&navigation, &NavigationState::settingsTabChanged, this, [this] {
        // A tab change while another screen is shown builds nothing, as the screen handler reads
        // the current tab when settings open.
        if (m_parts.navigation.screen() == Screen::settings)
            rebuild();
    });
    connect(&navigation, &NavigationState::screenChanged, this, [this] {
        // A page's own state lasts while it is shown: leaving settings drops it, and opening them
        // again starts the page afresh and scrolls to a spot asked for on the way in.
        if (m_parts.navigation.screen() != Screen::settings) {
            dropView();
            return;
        }
        rebuild();
        if (const std::optional<QString> focus = m_parts.navigation.settingsFocus())
            scrollTo(*focus);
    });
    connect(&navigation, &NavigationState::settingsFocusChanged, this, [this] {
        const std::optional<QString> focus = m_parts.navigation.settingsFocus();
        if (focus && m_parts.navigation.screen() == Screen::settings)
            scrollTo(*focus);
    });
    // The signals report later changes only, so the state already in the model is applied here
    // once, a waiting spot included.
    rebuild();
    if (const std::optional<QString> focus = navigation.settingsFocus())
        scrollTo(*focus);
}

QString SettingsPage::heading() const
{
    return m_heading->text();
}

void SettingsPage::dropView()
{
    if (!m_view)
        return;
    m_stack->removeWidget(m_view);
    m_view->hide();
    // Deletion is put off to the event loop, so a handler inside the old view that led to this
    // change can still return. The view is out of the layout and hidden by then, and so never
    // shows beside its successor.
    m_view->deleteLater();
    m_view = nullptr;
}

void SettingsPage::rebuild()
{
    m_shownTab = m_parts.navigation.settingsTab();
    m_heading->setText(title(m_shownTab));
    dropView();
    m_view = makeSettingsView(m_shownTab, m_parts, m_column);
    // Index 1 is the place between heading and stretch. The old view must be gone from the layout
    // first, or the new one would sit above it.
    m_stack->insertWidget(1, m_view);
}

SettingsSpot* SettingsPage::spot(const QString& id) const
{
    if (!m_view)
        return nullptr;
    // The search goes through all depths, and the first match wins if two spots share an id.
    // isHidden looks at the widget's own flag, so a spot under a parent that is not on screen yet
    // still counts.
    for (SettingsSpot* spot : m_view->findChildren<SettingsSpot*>())
        if (spot->spot() == id && !spot->isHidden())
            return spot;
    return nullptr;
}

void SettingsPage::scrollTo(const QString& id)
{
    // Each request runs its own wait and none cancels another. With two in quick succession both
    // scroll, and the later one takes over the animation. The id is copied because the caller's
    // reference need not last that long.
    runDetached(scrollLater(
                    m_parts.services.sleeper, this, [this, id] { scrollNow(id); }, scrollWait),
        "The scroll to a setting");
}

void SettingsPage::scrollNow(const QString& id)
{
    SettingsSpot* target = spot(id);
    if (!target)
        return;
    // Layouts settle before the position is read, so a page built a moment ago measures right.
    m_scroll->widget()->layout()->activate();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const QPoint top = target->mapTo(m_scroll->widget(), QPoint(0, 0));
    // Lines up the middle of the spot with the middle of the viewport. A spot at y 900, 60 high,
    // in a viewport of 600 gives 900 + 30 - 300 = 630. One at y 40 gives -230, which the clamp
    // turns into the bar's minimum.
    const int middle = top.y() + target->height() / 2 - m_scroll->viewport()->height() / 2;
    m_scrollTarget = std::clamp(middle, bar->minimum(), bar->maximum());
    m_scrolling->stop();
    // Starting from the bar's present value lets a scroll that interrupts another carry on from
    // where it stands, without a jump.
    m_scrolling->setStartValue(bar->value());
    m_scrolling->setEndValue(*m_scrollTarget);
    m_scrolling->start();
}

void SettingsPage::paintEvent(QPaintEvent*)
{
    // The viewport and the holder do not fill their own backgrounds, so this colour shows behind
    // the whole page.
    QPainter(this).fillRect(rect(), Brand::bg());
}

} // namespace corvane
