/*
 * Shows what a posting run is doing in a small window that takes neither focus nor clicks.
 * PostingHUD turns each phase it is given into a HUDState and passes it to one HUDView, which is
 * made on the first show and reused after that. The view derives its lines from that state, wraps
 * them into rows, and uses the same rows for its height and its painting. While a run waits, a
 * timer rewrites the step text so that its countdown moves on. Hiding stops the timer but keeps
 * the window.
 */
#include "Views/RunHUD/PostingHUD.h"

#include "Platform/Compositing.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/PlatformIcon.h"
#include "Views/Widgets/RunRow.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <array>
#include <chrono>

namespace corvane {

namespace {

constexpr int padding = 12;
constexpr int iconSize = 18;
constexpr int gap = 10;
constexpr int lineGap = 3;
constexpr qreal cornerRadius = 12;
constexpr int rightInset = 16;
constexpr int topInset = 12;
constexpr int textLeft = padding + iconSize + gap;
// With a panel width of 340 the text starts at 12 + 18 + 10 = 40, which leaves 340 - 40 - 12 = 288
// for each row.
constexpr int textWidth = HUDView::panelWidth - textLeft - padding;
constexpr auto tick = std::chrono::seconds(15);

struct LineStyle {
    QFont font;
    QColor colour;
};

// One style for each entry of HUDView::lines(), in the same order: heightOf(), rows() and
// paintEvent() all pair them by index. A fourth line would need a fourth style.
std::array<LineStyle, 3> lineStyles()
{
    return { { { systemFont(12, QFont::DemiBold), Brand::text() }, { systemFont(11.5), Brand::muted() },
        { systemFont(11), Brand::muted() } } };
}

// The rows `text` takes at `width`; at least one, so an empty line keeps its height.
QStringList wrapped(const QString& text, const QFont& font, int width)
{
    QStringList rows = wrappedRows(text, font, width);
    if (rows.isEmpty())
        rows.append(QString());
    return rows;
}

// The layout of paintEvent() added up beforehand, so the two must change together. Three lines
// have 2 * 12 + 2 * 3 = 30 of padding and gaps; if each font were 15 high, three rows would come
// to 75 and a fourth would make it 90, which is more than the minimum of 86.
int heightOf(const QList<QStringList>& rows)
{
    const auto styles = lineStyles();
    int height = 2 * padding + lineGap * int(rows.size() - 1);
    for (qsizetype i = 0; i < rows.size(); ++i)
        height += QFontMetrics(styles[size_t(i)].font).height() * int(rows.at(i).size());
    return height;
}

// The screen the user is working on: the one holding our focused window when there is one, else
// the one under the pointer, else the primary screen.
QScreen* workingScreen()
{
    if (const QWindow* focused = QGuiApplication::focusWindow())
        return focused->screen();
    if (QScreen* pointed = QGuiApplication::screenAt(QCursor::pos()))
        return pointed;
    return QGuiApplication::primaryScreen();
}

// What the first line says the run is doing: the step itself while the lead is worked on, else
// where the lead stands, in the words of the run's list of leads.
QString doing(const SendPhase& phase)
{
    if (phase.kind == SendPhase::Kind::step)
        return phase.text;
    return RunRow::status(phase, QDateTime::currentDateTime());
}

} // namespace

HUDView::HUDView(QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint
            | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
    , m_icon(new PlatformIcon(id(Site::reddit), iconSize, this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // This attribute only affects delivery inside the application; the window flag for transparent
    // input is what concerns clicks meant for other programs' windows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(panelWidth, panelHeight);
    m_icon->setGeometry(padding, padding, iconSize, iconSize);
    setAccessibleName(QStringLiteral("Posting"));
}

// An unchanged state returns early, with no new layout or repaint. That holds for the first call
// too, because the icon is built for the same site as a default HUDState.
void HUDView::setState(const HUDState& state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_icon->setSource(id(state.site));
    // The height is worked out afresh each time, so the card also shrinks back to 86 when a long
    // line gives way to a short one.
    setFixedSize(panelWidth, std::max(panelHeight, heightOf(rows())));
    update();
}

QStringList HUDView::lines() const
{
    // Between posts the browser is left alone, however long until the next.
    const QString browser = m_state.working
        ? QStringLiteral("Keep working; just don't click in ") + m_state.browser + QStringLiteral(" for a moment.")
        : QStringLiteral("Keep working: nothing is typed in ") + m_state.browser
            + QStringLiteral(" until the next post.");
    return { QStringLiteral("Posting on ") + label(m_state.site) + QStringLiteral(": ") + m_state.step, m_state.title,
        browser };
}

QList<QStringList> HUDView::rows() const
{
    const auto styles = lineStyles();
    const QStringList texts = lines();
    return { wrapped(texts.at(0), styles[0].font, textWidth),
        { QFontMetrics(styles[1].font).elidedText(texts.at(1), Qt::ElideRight, textWidth) },
        wrapped(texts.at(2), styles[2].font, textWidth) };
}

// The inset of half a pixel puts the middle of the one-pixel border on pixel centres, so it is
// drawn sharp and inside the window: 340 by 86 becomes 339 by 85, starting at 0.5, 0.5.
QPainterPath HUDView::card() const
{
    return continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
}

void HUDView::setCutToCard(bool cut)
{
    m_cut = cut;
    setMask(cut ? QRegion(card().toFillPolygon().toPolygon()) : QRegion());
}

// The mask is made from the current size, so a card that grew by a row would be cut to its old
// shape unless the mask is made again.
void HUDView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_cut)
        setCutToCard(true);
}

void HUDView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Brand::surface();
    fill.setAlphaF(0.94);
    painter.setPen(QPen(Brand::border(), 1));
    painter.setBrush(fill);
    painter.drawPath(card());

    const auto styles = lineStyles();
    const QList<QStringList> shown = rows();
    // Top runs down the card: a first line of two rows with height h puts the second line at 12 +
    // 2h + 3.
    int top = padding;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QFontMetrics metrics(styles[size_t(i)].font);
        painter.setFont(styles[size_t(i)].font);
        painter.setPen(styles[size_t(i)].colour);
        for (const QString& row : shown.at(i)) {
            painter.drawText(QRect(textLeft, top, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, row);
            top += metrics.height();
        }
        top += lineGap;
    }
}

// The handler uses m_panel without a check. That holds because only show() starts the timer, after
// making the panel, and because m_ticker is declared last and so is destroyed before the panel.
PostingHUD::PostingHUD()
{
    m_ticker.setInterval(tick);
    QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker, [this] {
        m_state.step = doing(m_phase);
        m_panel->setState(m_state);
    });
}

PostingHUD::~PostingHUD() = default;

void PostingHUD::show(Site site, const QString& title, const SendPhase& phase, const QString& browser)
{
    m_phase = phase;
    m_state = { site, title, doing(phase), browser, phase.kind == SendPhase::Kind::step };
    if (!m_panel)
        m_panel = std::make_unique<HUDView>();
    // The state goes in before the mask is cut, so the mask fits the new height. The position
    // depends only on the fixed width and the top edge, so a taller card grows downwards.
    m_panel->setState(m_state);
    if (const QScreen* screen = workingScreen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last column inside the area, hence the + 1: an area starting at 0
        // and 1920 wide gives 1919 + 1 - 340 - 16 = 1564.
        m_panel->move(area.right() + 1 - HUDView::panelWidth - rightInset, area.top() + topInset);
    }
    m_panel->setCutToCard(!desktopBlendsWindows());
    // Unmanaged, the panel is above other windows only by being raised last.
    m_panel->show();
    m_panel->raise();
    // Only a waiting phase runs the timer; a new phase of another kind ends the countdown, and a
    // new waiting phase starts the interval over.
    if (phase.kind == SendPhase::Kind::waiting)
        m_ticker.start();
    else
        m_ticker.stop();
}

// May be called before the first show, when there is no panel yet.
void PostingHUD::hide()
{
    m_ticker.stop();
    if (m_panel)
        m_panel->hide();
}

} // namespace corvane
