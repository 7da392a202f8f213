/*
 * Shows one lead as a row of icon, title, status and link, worked out from the stored lead, its
 * phase and the clock. The constructor, setPhase and a repeating timer all end in refresh, which
 * replaces the icon if its name has changed, sets both texts and shows the link only when there is
 * an address to open. The static functions turn a phase into an icon name, a status or an address
 * without needing a row. The clock is held by reference and has to outlive the row.
 */
#include "Views/Widgets/RunRow.h"

#include "Core/Clock.h"
#include "Core/Pacer.h"
#include "Core/TimeOfDay.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/SystemColors.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/Spinner.h"
#include "Views/Widgets/SymbolView.h"
#include "Views/Widgets/WidgetTexts.h"

#include <QHBoxLayout>

namespace corvane {

namespace {

// Not a symbol name but a marker: showIcon compares against it to create a Spinner instead of a
// SymbolView.
const QString spinner = QStringLiteral("spinner");

QColor green()
{
    return systemColor(SystemColor::green);
}

QColor orange()
{
    return systemColor(SystemColor::orange);
}

// Matches the names that icon() returns, so a symbol renamed there has to be renamed here too.
// Names not listed, such as "clock", get the secondary colour.
Tint tintOf(const QString& icon)
{
    if (icon == u"checkmark.circle.fill")
        return &green;
    if (icon == u"exclamationmark.circle")
        return &orange;
    if (icon == u"circle")
        return &Tints::tertiary;
    return &Tints::secondary;
}

} // namespace

RunRow::RunRow(const Clock& clock, Lead lead, std::optional<SendPhase> phase, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_lead(std::move(lead))
    , m_phase(std::move(phase))
    , m_layout(new QHBoxLayout(this))
    , m_title(new TextLabel(QString(), systemFont(12)))
    , m_status(new TextLabel(QString(), systemFont(12), Tints::secondary))
    , m_view(new LinkButton(WidgetTexts::view()))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(7);
    m_title->setElide(Qt::ElideRight);
    m_title->setMaximumWidth(260);
    m_status->setElide(Qt::ElideRight);
    m_view->setFont(systemFont(12));
    // Holds the icon's place at index 0 until the first refresh.
    m_layout->addSpacing(14);
    m_layout->addWidget(m_title);
    m_layout->addWidget(m_status);
    m_layout->addWidget(m_view);
    m_layout->addStretch(1);
    connect(m_view, &QAbstractButton::clicked, this, [this] {
        // The address is worked out at the click, so it follows the latest setPhase.
        if (const std::optional<QUrl> url = viewURL(m_lead, m_phase))
            Q_EMIT viewRequested(*url);
    });
    // Only the countdown needs time to pass; the timer stops with the row.
    m_ticker.setInterval(std::chrono::seconds(15));
    connect(&m_ticker, &QTimer::timeout, this, &RunRow::refresh);
    m_ticker.start();
    // Comes last because it fills the labels and swaps the layout's first item, which have to
    // exist by then.
    refresh();
}

void RunRow::setPhase(const Lead& lead, const std::optional<SendPhase>& phase)
{
    m_lead = lead;
    m_phase = phase;
    refresh();
}

QString RunRow::icon(const std::optional<SendPhase>& phase)
{
    if (!phase)
        return QStringLiteral("circle");
    switch (phase->kind) {
    case SendPhase::Kind::step:
        // A step numbered below 1 has not started, so it gets the empty circle and not the
        // spinner.
        return phase->number < 1 ? QStringLiteral("circle") : spinner;
    case SendPhase::Kind::posted:
        return QStringLiteral("checkmark.circle.fill");
    case SendPhase::Kind::needsYou:
        return QStringLiteral("exclamationmark.circle");
    case SendPhase::Kind::skipped:
        return QStringLiteral("minus.circle");
    case SendPhase::Kind::waiting:
        return QStringLiteral("clock");
    }
    return QStringLiteral("circle");
}

QString RunRow::status(const std::optional<SendPhase>& phase, const QDateTime& now)
{
    if (!phase)
        return WidgetTexts::upNext();
    switch (phase->kind) {
    case SendPhase::Kind::step:
        if (phase->number >= 1)
            return WidgetTexts::now(phase->text);
        // A step that has not started keeps its own text, except that the queued text is shown as
        // up next.
        return phase->text == WidgetTexts::queued() ? WidgetTexts::upNext() : phase->text;
    case SendPhase::Kind::posted:
        return WidgetTexts::postedAt(phase->record ? timeOfDay(phase->record->at) : QString());
    case SendPhase::Kind::needsYou:
        return phase->item ? headline(phase->item->kind) : headline(NeedsYou::Kind::unknown);
    case SendPhase::Kind::skipped: {
        if (!phase->text.startsWith(Community::heldPrefix))
            return phase->text;
        // Drops the prefix and capitalises what is left, so a remainder of "daily limit" reads
        // "Daily limit". An empty remainder is returned as it is, since it has no first character
        // to change.
        QString rest = phase->text.mid(Community::heldPrefix.size());
        if (!rest.isEmpty())
            rest[0] = rest.at(0).toUpper();
        return rest;
    }
    case SendPhase::Kind::waiting: {
        QString text = WidgetTexts::nextAtTime(timeOfDay(phase->until));
        // Whole minutes, rounded towards zero: 750 seconds give 12. Under a minute, or once the
        // time has passed, the countdown is left out and only the time of day stays.
        const qint64 minutes = now.secsTo(phase->until) / 60;
        if (minutes >= 1)
            text += WidgetTexts::inMinutes(minutes);
        return text;
    }
    }
    return WidgetTexts::upNext();
}

std::optional<QUrl> RunRow::viewURL(const Lead& lead, const std::optional<SendPhase>& phase)
{
    if (!phase || phase->kind != SendPhase::Kind::posted)
        return std::nullopt;
    std::optional<QString> address = phase->record ? phase->record->commentURL : std::nullopt;
    if (!address)
        address = lead.url;
    if (!address)
        return std::nullopt;
    const QUrl url(*address, QUrl::StrictMode);
    // A relative address can be valid to QUrl yet has no scheme to open it with, so it gives no
    // link.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

void RunRow::showIcon()
{
    const QString name = icon(m_phase);
    // Keeps the widget while the name is the same, so a step in progress does not get a new
    // spinner at each tick.
    if (name == m_iconShown && m_icon)
        return;
    m_iconShown = name;
    // Deleting a widget also takes its item out of the layout, so the title is then first. On the
    // first call the pointer is null and this does nothing.
    delete m_icon;
    if (name == spinner)
        m_icon = new Spinner(10);
    else
        m_icon = new SymbolView(name, 11, tintOf(name));
    m_icon->setFixedWidth(14);
    // The first item is the 14-point slot; the symbol takes its place.
    QLayoutItem* slot = m_layout->itemAt(0);
    // True only on the first call, while the spacer is still there. removeItem gives up ownership
    // of the item, so it is deleted here.
    if (slot && slot->spacerItem()) {
        m_layout->removeItem(slot);
        delete slot;
    }
    m_layout->insertWidget(0, m_icon);
}

void RunRow::refresh()
{
    showIcon();
    m_title->setText(m_lead.cleanTitle());
    // Reads the clock again each time, which is what moves the countdown on between phase changes.
    m_status->setText(status(m_phase, m_clock.now()));
    m_view->setVisible(viewURL(m_lead, m_phase).has_value());
}

QString RunRow::titleText() const
{
    return m_title->text();
}

QString RunRow::statusText() const
{
    return m_status->text();
}

} // namespace corvane
