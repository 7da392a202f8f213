#pragma once

#include <QWidget>

class QMediaPlayer;
class QVideoWidget;

namespace corvane {

// The surface of the setup video at 16:9 of its width. The dock and the sheet each have one over
// the same player; the one last shown draws the picture, and when it goes the one still on screen
// takes it back. A double click toggles full screen.
class PlayerView : public QWidget {
    Q_OBJECT
public:
    PlayerView(QMediaPlayer& player, qreal radius, QWidget* parent = nullptr);
    ~PlayerView() override;

    QMediaPlayer& player() const { return m_player; }
    QVideoWidget& video() const { return *m_video; }
    // Whether the picture is drawn here now.
    bool showsPicture() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return QSize(320, 180); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takePicture();

    QMediaPlayer& m_player;
    QVideoWidget* m_video;
    qreal m_radius;
};

} // namespace corvane
