#pragma once

#include <QImage>
#include <QWidget>

namespace corvane {

class VideoPlayback;

// The surface of the setup video at 16:9 of its width, drawn with rounded corners. The dock and
// the sheet each have one over the same player; the one last shown draws the picture, and when it
// goes the one still on screen takes it back. A double click shows it full screen; Escape or
// another double click brings it back.
class PlayerView : public QWidget {
    Q_OBJECT
public:
    PlayerView(VideoPlayback& playback, qreal radius, QWidget* parent = nullptr);
    ~PlayerView() override;

    VideoPlayback& playback() const { return m_playback; }
    // Whether the picture is drawn here now.
    bool showsPicture() const;
    // The last picture drawn here (null before the first).
    const QImage& picture() const { return m_picture; }
    bool fullScreen() const { return isWindow(); }
    void setFullScreen(bool on);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return QSize(320, 180); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void takePicture();
    void showPicture(const QImage& image);

    VideoPlayback& m_playback;
    qreal m_radius;
    QImage m_picture;
    QWidget* m_home = nullptr;
    QSize m_homeMinimum;
    QSize m_homeMaximum;
};

} // namespace corvane
