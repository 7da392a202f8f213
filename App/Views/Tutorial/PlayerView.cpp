#include "Tutorial/PlayerView.h"

#include "Platform/VideoPlayback.h"
#include "Theme/ContinuousRect.h"

#include <QKeyEvent>
#include <QLayout>
#include <QList>
#include <QPainter>
#include <QPointer>

namespace corvane {

namespace {

// Every view on screen, the most recently shown last.
QList<QPointer<PlayerView>>& shownViews()
{
    static QList<QPointer<PlayerView>> views;
    return views;
}

} // namespace

PlayerView::PlayerView(VideoPlayback& playback, qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_playback(playback)
    , m_radius(radius)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::ClickFocus);
    connect(&m_playback, &VideoPlayback::picture, this, &PlayerView::showPicture);
}

PlayerView::~PlayerView()
{
    shownViews().removeAll(this);
    if (showsPicture())
        m_playback.setViewer(nullptr);
}

bool PlayerView::showsPicture() const
{
    return m_playback.viewer() == this;
}

void PlayerView::takePicture()
{
    if (!showsPicture())
        m_playback.setViewer(this);
}

void PlayerView::showPicture(const QImage& image)
{
    if (!showsPicture())
        return;
    m_picture = image;
    update();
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

void PlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = continuousRoundedRect(rect(), fullScreen() ? 0 : m_radius);
    painter.setClipPath(shape);
    painter.fillRect(rect(), Qt::black);
    if (m_picture.isNull())
        return;
    QSizeF size = m_picture.size();
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, m_picture);
}

void PlayerView::setFullScreen(bool on)
{
    if (on == fullScreen())
        return;
    if (on) {
        // The view leaves its place for a window of its own and comes back to the same place, at
        // the size it had there.
        m_home = parentWidget();
        m_homeMinimum = minimumSize();
        m_homeMaximum = maximumSize();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setParent(nullptr, Qt::Window);
        showFullScreen();
        setFocus(Qt::OtherFocusReason);
    } else {
        setParent(m_home);
        setMinimumSize(m_homeMinimum);
        setMaximumSize(m_homeMaximum);
        if (m_home && m_home->layout())
            m_home->layout()->addWidget(this);
        show();
    }
}

void PlayerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    setFullScreen(!fullScreen());
    event->accept();
}

void PlayerView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && fullScreen()) {
        setFullScreen(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace corvane
