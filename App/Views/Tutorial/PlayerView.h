#pragma once

#include <QImage>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QSlider;

namespace corvane {

class TutorialPlayer;
class VideoPlayback;

// The surface of the setup video at 16:9 of its width, drawn with rounded corners, with its own
// floating controls over the bottom edge: play or pause, the position to seek, the time, sound on
// or off, and full screen. The controls show while the pointer is over the video or it is paused.
// The dock and the sheet each have one over the same player; the one last shown draws the
// picture, and when it goes the one still on screen takes it back. A double click shows it full
// screen too; Escape or another double click brings it back, and so does hiding its place, whose
// child it stays. When the video cannot play, the view says why in place of the picture.
class PlayerView : public QWidget {
    Q_OBJECT
public:
    PlayerView(TutorialPlayer& player, qreal radius, QWidget* parent = nullptr);
    ~PlayerView() override;

    VideoPlayback& playback() const { return m_playback; }
    // Whether the picture is drawn here now.
    bool showsPicture() const;
    // The last picture drawn here (null before the first).
    const QImage& picture() const { return m_picture; }
    bool fullScreen() const { return isWindow(); }
    void setFullScreen(bool on);
    // What the view says in place of the picture when the video cannot play; empty otherwise.
    QString problemText() const;

    QWidget* controls() const { return m_controls; }
    QAbstractButton* playButton() const { return m_play; }
    QSlider* positionSlider() const { return m_position; }
    QLabel* timeLabel() const { return m_time; }
    QAbstractButton* soundButton() const { return m_sound; }
    QAbstractButton* fullScreenButton() const { return m_full; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return QSize(320, 180); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takePicture();
    void showPicture(const QImage& image);
    void buildControls();
    void followPlayer();
    void placeControls();

    TutorialPlayer& m_player;
    VideoPlayback& m_playback;
    qreal m_radius;
    QImage m_picture;
    QSize m_homeMinimum;
    QSize m_homeMaximum;
    QWidget* m_controls = nullptr;
    QAbstractButton* m_play = nullptr;
    QSlider* m_position = nullptr;
    QLabel* m_time = nullptr;
    QAbstractButton* m_sound = nullptr;
    QAbstractButton* m_full = nullptr;
    bool m_pointerOver = false;
};

} // namespace corvane
