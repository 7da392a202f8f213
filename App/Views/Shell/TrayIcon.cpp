/*
 * Keeps a tray icon and its menu in step with the model and turns menu choices into actions. Model
 * signals lead through one ReloadOnChange to follow(), which has TraySummary::of work out a fresh
 * summary and copies it to the icon, the tooltip and the menu items. In the other direction, the
 * items call the window's hooks, the controllers or the SendControl, and the change this makes in
 * the model comes back by those same signals. Refused sends and stopped runs take a separate path,
 * ending as desktop notifications when the window is out of sight.
 */
#include "Views/Shell/TrayIcon.h"

#include "Core/Clock.h"
#include "Model/AppServices.h"
#include "Model/FindState.h"
#include "Model/FounderController.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/ApprovedQueue.h"
#include "Model/Ports/Notifier.h"
#include "Model/Ports/SendControl.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReloadOnChange.h"
#include "Model/ReviewQuery.h"
#include "Model/SettingsController.h"
#include "Views/Shell/ShellTexts.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/PaintedIconEngine.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace corvane {

namespace {

// 7 × 24 × 60 × 60: the week is a sliding span of seconds, not a calendar week.
constexpr qint64 weekSeconds = 604800;

// Shows the key beside the item the way the desktop shows keys, in our menu and in a panel's. The
// window's menu binds the keys; here they only apply while this menu has the focus.
void showKey(QAction* item, const QString& key)
{
    // PortableText reads the key names in their fixed English form, whatever language the desktop
    // uses.
    item->setShortcut(QKeySequence(key, QKeySequence::PortableText));
    item->setShortcutContext(Qt::WidgetShortcut);
}

// The tray's icon, drawn at the size the tray asks for when it asks: nothing is drawn before the
// icon is shown, and only at the sizes the tray uses.
class TrayMarkEngine : public PaintedIconEngine {
public:
    TrayMarkEngine(QString symbol, int count)
        : m_symbol(std::move(symbol))
        , m_count(count)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        // The mark on a dark tile, the count on a badge at the top right; square in any rectangle.
        const int side = std::min(rect.width(), rect.height());
        // The shorter side decides: a 30 by 22 rectangle gives a 22 pixel square starting 4 pixels
        // from the left.
        QRect square(0, 0, side, side);
        square.moveCenter(rect.center());
        painter->save();
        painter->translate(square.topLeft());
        painter->setRenderHint(QPainter::Antialiasing);
        // All measures below are in units of a 22-unit grid, so the mark keeps its proportions. At
        // a side of 44 a unit is 2 pixels, the corner radius 10 and the glyph 28, with 8 pixels
        // left on each side.
        const qreal unit = side / 22.0;
        painter->fillPath(continuousRoundedRect(QRectF(0, 0, side, side), 5 * unit), QColor(0x11, 0x11, 0x11));
        const qreal glyph = 14 * unit;
        const QRectF mark((side - glyph) / 2, (side - glyph) / 2, glyph, glyph);
        Icons::icon(m_symbol, QColor(0xD5, 0xFF, 0x00)).paint(painter, mark.toAlignedRect());
        if (m_count > 0) {
            const QString text = m_count > 99 ? QStringLiteral("99+") : QString::number(m_count);
            // The font has to be set before the width is worked out, as the painter's metrics
            // follow its current font.
            painter->setFont(systemFont(8.5 * unit, QFont::Bold));
            const qreal height = 10 * unit;
            // Never narrower than high, so one digit sits in a circle; longer text such as "99+",
            // shown from 100 on, widens the badge to the left, since its right edge stays at the
            // tile's.
            const qreal width = std::max(height, painter->fontMetrics().horizontalAdvance(text) + 4 * unit);
            const QRectF badge(side - width, 0, width, height);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xB4, 0x23, 0x18));
            painter->drawRoundedRect(badge, height / 2, height / 2);
            painter->setPen(Qt::white);
            painter->drawText(badge, Qt::AlignCenter, text);
        }
        painter->restore();
    }

    // There are no stored pixmaps to list, so the engine names the sizes a tray can choose from.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return squares({ 16, 22, 24, 32, 48, 64 }); }

    // QIcon clones its engine when a shared copy is about to change; symbol and count are all a
    // clone needs to draw the same mark.
    QIconEngine* clone() const override { return new TrayMarkEngine(m_symbol, m_count); }
    bool isNull() override { return false; }

private:
    QString m_symbol;
    int m_count;
};

} // namespace

int TraySummary::postedThisWeek(const ReviewQuery& reviewQuery, const QDateTime& now)
{
    return reviewQuery.postedSince(now.addSecs(-weekSeconds));
}

TraySummary TraySummary::of(const PostingState& posting, const ApprovedQueue* queue, const FindState& finding,
    const NoticeState& notices, const ReviewQuery& reviewQuery, const QDateTime& now)
{
    TraySummary summary;
    summary.paused = posting.paused();
    const bool sending = posting.isSending();
    summary.count = reviewQuery.snapshot().waitingEverywhere;
    // Paused is tested first, so a run still in progress while posting is paused shows the pause
    // symbol.
    summary.symbol = summary.paused ? QStringLiteral("pause.circle")
        : sending                   ? QStringLiteral("paperplane.fill")
                                    : QStringLiteral("arrow.triangle.branch");
    summary.accessible = ShellTexts::trayAccessible(summary.paused, summary.count);
    const std::optional<FindProgress>& progress = finding.findProgress();
    summary.headline = ShellTexts::trayHeadline(
        summary.paused, sending, summary.count, progress ? std::optional(progress->productName) : std::nullopt);
    summary.subline = ShellTexts::traySubline(postedThisWeek(reviewQuery, now));
    // A null queue leaves `sendable` at 0, which both disables Send and makes follow() hide it.
    if (queue)
        summary.sendable = int(queue->sendableApproved().size());
    // Narrower than the test for showing the item: with 3 sendable replies while paused, Send
    // stays in the menu but is greyed out.
    summary.sendEnabled = summary.sendable > 0 && !summary.paused && !sending;
    summary.update = notices.updateAvailable();
    return summary;
}

// The model objects and services are kept by reference and must outlive the icon. The menu is
// built first, then the signals are connected, and follow() runs last because it writes to every
// item whose text depends on the model.
TrayIcon::TrayIcon(PostingState& posting, FindState& finding, NoticeState& notices, NavigationState& navigation,
    const AppServices& services, const ReviewQuery& reviewQuery, FounderController& founderController,
    SettingsController& settingsController, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_posting(posting)
    , m_finding(finding)
    , m_notices(notices)
    , m_navigation(navigation)
    , m_services(services)
    , m_reviewQuery(reviewQuery)
    , m_founderController(founderController)
    , m_settingsController(settingsController)
    , m_hooks(std::move(hooks))
    , m_icon(new QSystemTrayIcon(this))
    , m_menu(new QMenu)
{
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    // Items made with an empty text get theirs from follow(). The two summary lines are disabled,
    // so they can be read but not chosen.
    m_headline = m_menu->addAction(QString());
    m_headline->setEnabled(false);
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);
    m_subline = m_menu->addAction(QString());
    m_subline->setEnabled(false);
    m_menu->addSeparator();
    m_review = m_menu->addAction(ShellTexts::review());
    m_send = m_menu->addAction(QString());
    m_menu->addSeparator();
    m_update = m_menu->addAction(QString());
    m_open = m_menu->addAction(ShellTexts::openCorvane());
    m_pause = m_menu->addAction(QString());
    m_settings = m_menu->addAction(ShellTexts::settings());
    m_quit = m_menu->addAction(ShellTexts::quit());
    showKey(m_pause, ShellTexts::pauseHint());
    showKey(m_settings, ShellTexts::settingsHint());
    showKey(m_quit, ShellTexts::quitHint());

    // Calling an empty std::function throws, so a hook that was not given makes the item do
    // nothing.
    const auto open = [this](Screen screen) {
        if (m_hooks.open)
            m_hooks.open(screen);
    };
    connect(m_review, &QAction::triggered, this, [open] { open(Screen::review); });
    connect(m_send, &QAction::triggered, this, &TrayIcon::send);
    // These two signals can come without a click in this menu, so they are listened to for the
    // icon's whole life, unlike the toast that send() catches for one call.
    connect(&posting, &PostingState::autoSendRefused, this,
        [this](const QString& why) { tellOutOfSight(ShellTexts::notSentTitle(), why); });
    connect(&posting, &PostingState::runStopped, this,
        [this](const QString& told) { tellOutOfSight(ShellTexts::sendingStoppedTitle(), told); });
    connect(m_update, &QAction::triggered, this, [this] { m_founderController.installUpdate(); });
    // The settings screen is not where "Open" leads: the review screen is.
    const auto openCurrent = [this, open] {
        const Screen screen = m_navigation.screen();
        open(screen == Screen::settings ? Screen::review : screen);
    };
    connect(m_open, &QAction::triggered, this, openCurrent);
    // The new value is the opposite of what the model holds at the click, not of the label last
    // drawn.
    connect(m_pause, &QAction::triggered, this, [this] {
        if (SendControl* send = m_services.posting.send.get())
            send->setPaused(!m_posting.paused());
    });
    connect(m_settings, &QAction::triggered, this, [this, open] {
        m_settingsController.openSettings(std::nullopt, std::nullopt);
        open(Screen::settings);
    });
    connect(m_quit, &QAction::triggered, this, [this] {
        if (m_hooks.quit)
            m_hooks.quit();
    });
    // A request for the context menu is also an activation; it is left out here so that it doesn't
    // open the window as well.
    connect(m_icon, &QSystemTrayIcon::activated, this, [openCurrent](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            openCurrent();
    });
    m_icon->setContextMenu(m_menu);

    auto* changes = new ReloadOnChange([this] { follow(); }, this);
    connect(&reviewQuery, &ReviewQuery::changed, changes, &ReloadOnChange::schedule);
    // Generic because each sender and signal has its own type; every one ends in the same full
    // reload, so no signal needs to know which items it affects.
    const auto watch
        = [changes](auto* object, auto signal) { connect(object, signal, changes, &ReloadOnChange::schedule); };
    watch(&posting, &PostingState::pausedChanged);
    watch(&posting, &PostingState::isSendingChanged);
    watch(&posting, &PostingState::logVersionChanged);
    watch(&notices, &NoticeState::updateAvailableChanged);
    watch(&finding, &FindState::findProgressChanged);
    follow();
}

TrayIcon::~TrayIcon()
{
    // setContextMenu does not take ownership and the menu has no parent, so it is deleted here.
    // Its actions go with it, and the tray icon follows later as a child of this object.
    delete m_menu;
}

bool TrayIcon::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::show()
{
    // Without a tray there is nothing to show the icon in; the window tells the user instead when
    // it closes.
    if (!trayAvailable())
        return false;
    m_icon->show();
    return true;
}

void TrayIcon::follow()
{
    // Without a send there is none to offer.
    const PostingPorts& posting = m_services.posting;
    m_summary = TraySummary::of(m_posting, posting.send ? posting.queue.get() : nullptr, m_finding, m_notices,
        m_reviewQuery, m_services.clock->now());
    // The icon is replaced only when what it draws has changed. The drawn symbol starts empty,
    // which no summary has, so the first pass sets an icon.
    if (m_summary.symbol != m_drawnSymbol || m_summary.count != m_drawnCount) {
        m_drawnSymbol = m_summary.symbol;
        m_drawnCount = m_summary.count;
        m_icon->setIcon(render(m_summary.symbol, m_summary.count));
    }
    // Compared first for the same reason: an unchanged tooltip is not sent to the tray again.
    if (m_icon->toolTip() != m_summary.accessible)
        m_icon->setToolTip(m_summary.accessible);
    m_headline->setText(m_summary.headline);
    m_subline->setText(m_summary.subline);
    m_send->setVisible(m_summary.sendable > 0);
    m_send->setText(ShellTexts::traySend(m_summary.sendable));
    m_send->setEnabled(m_summary.sendEnabled);
    m_update->setVisible(m_summary.update.has_value());
    // The optional is read only when it holds a value; without an update the row is hidden and its
    // text emptied.
    m_update->setText(m_summary.update ? ShellTexts::updateRow(*m_summary.update) : QString());
    m_pause->setText(m_summary.paused ? ShellTexts::resumePosting() : ShellTexts::pausePosting());
    // Without a SendControl the click would do nothing, so the item is disabled.
    m_pause->setEnabled(posting.send != nullptr);
}

void TrayIcon::send()
{
    SendControl* send = m_services.posting.send.get();
    if (!send)
        return;
    // A run shows itself in its panel, and a question brings the window forward; why a send went
    // no further is a toast, which a window out of sight never shows.
    std::optional<QString> told;
    // Catches only what is said while sendApproved runs; if several toasts come, the last one is
    // kept. The lambda writes to a local variable by reference, so it must be disconnected before
    // this method returns, or a later toast would write to memory that is gone.
    const QMetaObject::Connection listening
        = connect(&m_notices, &NoticeState::said, this, [&told](const QString& text) { told = text; });
    send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
    disconnect(listening);
    if (told)
        tellOutOfSight(ShellTexts::notSentTitle(), *told);
}

void TrayIcon::tellOutOfSight(const QString& title, const QString& body)
{
    // Without this hook the window counts as out of sight and the notification is posted. Without
    // a notifier the text is dropped.
    if (m_hooks.windowInSight && m_hooks.windowInSight())
        return;
    if (Notifier* notifier = m_services.notifier.get())
        notifier->post(title, body);
}

QIcon TrayIcon::render(const QString& symbol, int count)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new TrayMarkEngine(symbol, count));
}

} // namespace corvane
