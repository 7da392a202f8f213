#include "Views/RunHUD/PostingHUD.h"

#include "Platform/AllDesktops.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/PlatformIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace corvane {

namespace {

constexpr int padding = 12;
constexpr int iconSize = 18;
constexpr int gap = 10;
constexpr int lineGap = 3;
constexpr qreal cornerRadius = 12;
constexpr int rightInset = 16;
constexpr int topInset = 12;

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

} // namespace

HUDView::HUDView(QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
    , m_icon(new PlatformIcon(id(Site::reddit), iconSize, this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(panelWidth, panelHeight);
    m_icon->setGeometry(padding, padding, iconSize, iconSize);
    setAccessibleName(QStringLiteral("Posting"));
}

void HUDView::setState(const HUDState& state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_icon->setSource(id(state.site));
    update();
}

QStringList HUDView::lines() const
{
    return { QStringLiteral("Posting on ") + label(m_state.site) + QStringLiteral(": ") + m_state.step, m_state.title,
        QStringLiteral("Keep working; just don't click in ") + m_state.browser + QStringLiteral(" for a moment.") };
}

void HUDView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor card = Brand::surface();
    card.setAlphaF(0.94);
    painter.setPen(QPen(Brand::border(), 1));
    painter.setBrush(card);
    painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius));

    const QFont fonts[] = { systemFont(12, QFont::DemiBold), systemFont(11.5), systemFont(11) };
    const QColor colours[] = { Brand::text(), Brand::muted(), Brand::muted() };
    const QStringList texts = lines();
    const int left = padding + iconSize + gap;
    const int width = panelWidth - left - padding;
    int top = padding;
    for (int i = 0; i < 3; ++i) {
        const QFontMetrics metrics(fonts[i]);
        painter.setFont(fonts[i]);
        painter.setPen(colours[i]);
        const QString shown = metrics.elidedText(texts.at(i), Qt::ElideRight, width);
        painter.drawText(QRect(left, top, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        top += metrics.height() + lineGap;
    }
}

PostingHUD::PostingHUD() = default;

PostingHUD::~PostingHUD() = default;

void PostingHUD::show(Site site, const QString& title, const QString& step, const QString& browser)
{
    if (!m_panel)
        m_panel = std::make_unique<HUDView>();
    m_panel->setState({ site, title, step, browser });
    if (const QScreen* screen = workingScreen()) {
        const QRect area = screen->availableGeometry();
        m_panel->move(area.right() + 1 - HUDView::panelWidth - rightInset, area.top() + topInset);
    }
    if (m_panel->isHidden()) {
        // It goes with the user to every desktop they switch to while the run goes on.
        m_panel->winId();
        if (QWindow* window = m_panel->windowHandle())
            showOnAllDesktops(*window);
    }
    m_panel->show();
    m_panel->raise();
}

void PostingHUD::hide()
{
    if (m_panel)
        m_panel->hide();
}

} // namespace corvane
