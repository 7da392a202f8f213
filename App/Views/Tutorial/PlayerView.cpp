/*
 * Shows the video frames that a shared playback hands out and lays a bar of controls over them.
 * Several views can listen to one playback, but only the one registered as its viewer keeps the
 * frames, and a list of the views on screen decides who takes over when one hides. The controls
 * hold no playing state: they act on the player or the playback, whose signals lead to one refresh
 * that sets icons, slider, time and visibility. Full screen turns the same widget into a window
 * and back, so no second view is needed.
 */
#include "Views/Tutorial/PlayerView.h"

#include "Platform/TutorialPlayer.h"
#include "Platform/VideoPlayback.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Tutorial/TutorialTexts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QList>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QToolButton>

namespace corvane {

namespace {

constexpr int videoBarHeight = 30;
constexpr int videoBarInset = 8;
constexpr int videoIconSize = 14;

// Every view on screen, the most recently shown last.
QList<QPointer<PlayerView>>& shownViews()
{
    // Shared by all views. The guarded pointers turn null if a view is destroyed, so an entry
    // can't dangle.
    static QList<QPointer<PlayerView>> views;
    return views;
}

// Light marks on a dark glass, whatever the look: they sit on the picture.
QColor controlMark()
{
    return QColor(255, 255, 255, 235);
}

// The floating bar under the controls.
class ControlsBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(20, 20, 22, 190));
        painter.drawPath(continuousRoundedRect(QRectF(rect()), 8));
    }
};

QToolButton* controlButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(videoIconSize, videoIconSize));
    button->setCursor(Qt::PointingHandCursor);
    // Without focus on the buttons, a click on one leaves the keyboard where it was, so Escape
    // still reaches a full-screen view.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Whole seconds, rounded down, with minutes that don't roll over into hours: 65000 ms gives "1:05"
// and 3725000 ms gives "62:05". A negative time gives "0:00".
QString clockText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

PlayerView::PlayerView(TutorialPlayer& player, qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_player(player)
    , m_playback(player.playback())
    , m_radius(radius)
{
    // The size policy has to announce height-for-width as well, or layouts would ignore the 16:9
    // height.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::ClickFocus);
    connect(&m_playback, &VideoPlayback::picture, this, &PlayerView::showPicture);
    // The controls must exist before the first followPlayer(), which uses them without a null
    // check.
    buildControls();
    for (auto signal : { &TutorialPlayer::nowChanged, &TutorialPlayer::playingChanged })
        connect(&m_player, signal, this, &PlayerView::followPlayer);
    connect(&m_playback, &VideoPlayback::mutedChanged, this, &PlayerView::followPlayer);
    // The problem text is painted by the view itself, so refreshing the controls is not enough
    // here: the view must repaint too.
    connect(&m_playback, &VideoPlayback::problemChanged, this, [this] {
        followPlayer();
        update();
    });
    followPlayer();
}

void PlayerView::buildControls()
{
    m_controls = new ControlsBar(this);
    m_controls->setObjectName(QStringLiteral("videoControls"));
    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(4);
    m_play = controlButton(QStringLiteral("videoPlay"), m_controls);
    connect(m_play, &QAbstractButton::clicked, this, [this] { m_player.toggle(); });
    m_position = new QSlider(Qt::Horizontal, m_controls);
    m_position->setObjectName(QStringLiteral("videoPosition"));
    m_position->setAccessibleName(TutorialTexts::position());
    m_position->setFocusPolicy(Qt::NoFocus);
    // An empty range until a length is known; followPlayer() widens it.
    m_position->setRange(0, 0);
    // Dragging seeks as it goes; a click on the groove seeks there at once.
    connect(m_position, &QSlider::sliderMoved, this, [this](int ms) { m_player.seek(ms); });
    // This signal comes once the slider position has moved but before value() has, hence
    // sliderPosition(). Drags are left out because sliderMoved already seeks for them. Setting the
    // value from code triggers no action, so followPlayer() can't cause a seek.
    connect(m_position, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            m_player.seek(m_position->sliderPosition());
    });
    // The refresh leaves the slider alone during a drag, so it needs one more run at the release
    // to match the player again and perhaps hide the bar.
    connect(m_position, &QSlider::sliderReleased, this, &PlayerView::followPlayer);
    m_time = new QLabel(m_controls);
    m_time->setObjectName(QStringLiteral("videoTime"));
    m_time->setFont(systemFont(11));
    QPalette palette = m_time->palette();
    palette.setColor(QPalette::WindowText, controlMark());
    m_time->setPalette(palette);
    m_sound = controlButton(QStringLiteral("videoSound"), m_controls);
    connect(m_sound, &QAbstractButton::clicked, this, [this] { m_playback.setMuted(!m_playback.isMuted()); });
    m_full = controlButton(QStringLiteral("videoFullScreen"), m_controls);
    m_full->setIcon(Icons::icon(QStringLiteral("arrow.up.left.and.arrow.down.right"), controlMark()));
    connect(m_full, &QAbstractButton::clicked, this, [this] { setFullScreen(!fullScreen()); });
    row->addWidget(m_play);
    row->addWidget(m_position, 1);
    row->addWidget(m_time);
    row->addWidget(m_sound);
    row->addWidget(m_full);
}

// Brings every control in line with the player and the playback. It reads all the state afresh, so
// it can be called at any time and in any order, and extra calls do no harm.
void PlayerView::followPlayer()
{
    const bool playing = m_player.playing();
    m_play->setIcon(Icons::icon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), controlMark()));
    m_play->setToolTip(playing ? TutorialTexts::pause() : TutorialTexts::play());
    m_play->setAccessibleName(m_play->toolTip());
    const bool muted = m_playback.isMuted();
    m_sound->setIcon(Icons::icon(
        muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"), controlMark()));
    m_sound->setToolTip(muted ? TutorialTexts::unmute() : TutorialTexts::mute());
    m_sound->setAccessibleName(m_sound->toolTip());
    m_full->setToolTip(fullScreen() ? TutorialTexts::exitFullScreen() : TutorialTexts::fullScreen());
    m_full->setAccessibleName(m_full->toolTip());

    // Milliseconds, 0 while the length is unknown, which also disables the slider below.
    const qint64 length = m_playback.duration().value_or(0);
    // The player counts in seconds, the slider in milliseconds: 12.5 becomes 12500.
    const auto at = qint64(m_player.now() * 1000);
    // While the user holds the handle, the player's progress must not pull it away. The range goes
    // first, because a slider clamps its value to the range it has.
    if (!m_position->isSliderDown()) {
        m_position->setRange(0, int(std::max<qint64>(length, 0)));
        m_position->setValue(int(at));
    }
    m_position->setEnabled(length > 0);
    // During a drag the label shows the time under the handle, not the player's.
    m_time->setText(clockText(m_position->isSliderDown() ? m_position->sliderPosition() : at) + QStringLiteral(" / ")
        + clockText(length));
    // Over the picture only while it is wanted: paused, pointed at, or being dragged; never over
    // the word about a video that cannot play.
    m_controls->setVisible(m_playback.problem() == VideoPlayback::Problem::none
        && (!playing || m_pointerOver || m_position->isSliderDown()));
}

void PlayerView::placeControls()
{
    // Small views get a smaller margin: 320 wide gives min(8, 16) = 8 and a bar 304 wide, while
    // 100 wide gives 5. The width never goes below zero.
    const int inset = std::min(videoBarInset, width() / 20);
    m_controls->setGeometry(inset, height() - inset - videoBarHeight, std::max(width() - 2 * inset, 0), videoBarHeight);
    m_controls->raise();
}

// An empty text means there is no problem; paintEvent() relies on that to choose between words and
// picture.
QString PlayerView::problemText() const
{
    switch (m_playback.problem()) {
    case VideoPlayback::Problem::none:
        return {};
    case VideoPlayback::Problem::noModule:
        return TutorialTexts::videoPlayerMissing();
    case VideoPlayback::Problem::noSettingsSchemas:
        return TutorialTexts::videoNeedsSettingsSchemas();
    case VideoPlayback::Problem::media:
        return TutorialTexts::videoCannotPlay(m_playback.problemDetail());
    }
    return {};
}

void PlayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void PlayerView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_pointerOver = true;
    followPlayer();
}

void PlayerView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_pointerOver = false;
    followPlayer();
}

PlayerView::~PlayerView()
{
    // Leaves the list first, then gives up the viewer's place, so the playback doesn't keep a
    // pointer to a destroyed view.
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
    // Each view is connected to the same signal; the ones that aren't the viewer drop the frame
    // and keep their last picture.
    if (!showsPicture())
        return;
    m_picture = image;
    update();
}

void PlayerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Removing before appending moves a view that is already listed to the end and keeps it from
    // being listed twice.
    shownViews().removeAll(this);
    shownViews().append(this);
    takePicture();
}

void PlayerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    shownViews().removeAll(this);
    shownViews().removeAll(nullptr);
    // The picture goes to the view shown last among those left. With none left, this view stays
    // the viewer, so it still receives frames while hidden.
    if (showsPicture() && !shownViews().isEmpty())
        shownViews().last()->takePicture();
}

void PlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = continuousRoundedRect(rect(), fullScreen() ? 0 : m_radius);
    // The clip rounds the black ground and the picture alike. In full screen the radius is 0, so
    // the corners reach the screen's edges.
    painter.setClipPath(shape);
    painter.fillRect(rect(), Qt::black);
    if (const QString problem = problemText(); !problem.isEmpty()) {
        painter.setPen(QColor(255, 255, 255, 220));
        painter.setFont(systemFont(12));
        const int margin = std::max(12, width() / 12);
        painter.drawText(
            rect().adjusted(margin, margin, -margin, -margin), Qt::AlignCenter | Qt::TextWordWrap, problem);
        return;
    }
    if (m_picture.isNull())
        return;
    // Fits the whole picture and centres it, leaving black bars: 640 by 480 in a view of 320 by
    // 180 becomes 240 by 180, starting at x = 40.
    QSizeF size = m_picture.size();
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, m_picture);
}

void PlayerView::setFullScreen(bool on)
{
    if (on == fullScreen())
        return;
    // The view stays a child of its place while it is a window of its own: it goes with its place
    // (a sheet closed meanwhile takes it along), leaves full screen when its place is hidden, and
    // comes back to the same place at the size it had there.
    QWidget* home = parentWidget();
    if (on) {
        // The limits are kept and lifted because a view with a fixed size could not fill the
        // screen.
        m_homeMinimum = minimumSize();
        m_homeMaximum = maximumSize();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (home)
            home->installEventFilter(this);
        // Changing this flag hides the widget, so a show call must follow in both directions. The
        // flag is also what fullScreen() reads.
        setWindowFlag(Qt::Window, true);
        showFullScreen();
        // Key presses go to the widget with focus, and the button that led here takes none.
        setFocus(Qt::OtherFocusReason);
    } else {
        if (home)
            home->removeEventFilter(this);
        setWindowFlag(Qt::Window, false);
        // Clears the full-screen state too, so it doesn't stay on a widget that is a child again.
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        setMinimumSize(m_homeMinimum);
        setMaximumSize(m_homeMaximum);
        show();
    }
    followPlayer();
}

bool PlayerView::eventFilter(QObject* watched, QEvent* event)
{
    // Only watched while in full screen. The event itself is not swallowed, so the parent still
    // handles its hiding.
    if (watched == parentWidget() && event->type() == QEvent::Hide)
        setFullScreen(false);
    return QWidget::eventFilter(watched, event);
}

void PlayerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    setFullScreen(!fullScreen());
    event->accept();
}

void PlayerView::keyPressEvent(QKeyEvent* event)
{
    // Escape is used up only in full screen; otherwise it goes on to the base class and from there
    // can reach the parent.
    if (event->key() == Qt::Key_Escape && fullScreen()) {
        setFullScreen(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace corvane
