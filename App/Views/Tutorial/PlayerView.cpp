#include "Tutorial/PlayerView.h"

#include "Theme/ContinuousRect.h"

#include <QEvent>
#include <QList>
#include <QMediaPlayer>
#include <QPointer>
#include <QRegion>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace corvane {

namespace {

// Every view on screen, the most recently shown last.
QList<QPointer<PlayerView>>& shownViews()
{
    static QList<QPointer<PlayerView>> views;
    return views;
}

} // namespace

PlayerView::PlayerView(QMediaPlayer& player, qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_player(player)
    , m_video(new QVideoWidget(this))
    , m_radius(radius)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_video);
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);
    QPalette palette = m_video->palette();
    palette.setColor(QPalette::Window, Qt::black);
    m_video->setPalette(palette);
    m_video->setAutoFillBackground(true);
    m_video->installEventFilter(this);
}

PlayerView::~PlayerView()
{
    shownViews().removeAll(this);
}

bool PlayerView::showsPicture() const
{
    return m_player.videoOutput() == m_video;
}

void PlayerView::takePicture()
{
    if (!showsPicture())
        m_player.setVideoOutput(m_video);
}

void PlayerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    shownViews().removeAll(this);
    shownViews().append(this);
    takePicture();
}

void PlayerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    shownViews().removeAll(this);
    shownViews().removeAll(nullptr);
    if (showsPicture() && !shownViews().isEmpty())
        shownViews().last()->takePicture();
}

void PlayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setMask(QRegion(continuousRoundedRect(rect(), m_radius).toFillPolygon().toPolygon()));
}

bool PlayerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_video && event->type() == QEvent::MouseButtonDblClick) {
        m_video->setFullScreen(!m_video->isFullScreen());
        return true;
    }
    if (watched == m_video && event->type() == QEvent::KeyPress && m_video->isFullScreen()) {
        m_video->setFullScreen(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane
