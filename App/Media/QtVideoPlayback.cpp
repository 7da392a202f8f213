// The media module: the setup video's playback on Qt Multimedia, opened by VideoPlayback::load at
// the first use of the video.
#include "Platform/VideoPlayback.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

namespace corvane {

namespace {

class QtVideoPlayback : public VideoPlayback {
public:
    explicit QtVideoPlayback(QObject* parent)
        : VideoPlayback(parent)
        , m_player(new QMediaPlayer(this))
        , m_sink(new QVideoSink(this))
        , m_audio(new QAudioOutput(this))
    {
        // The video talks the user through the set-up: its sound goes to the desktop's default
        // output.
        m_player->setAudioOutput(m_audio);
        connect(m_audio, &QAudioOutput::mutedChanged, this, &VideoPlayback::mutedChanged);
        connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            if (frame.isValid() && viewer())
                Q_EMIT picture(frame.toImage());
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
            if (error != QMediaPlayer::NoError)
                setProblem(Problem::media, text);
        });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
                setProblem(Problem::none);
        });
    }

    void setSource(const QUrl& source) override { m_player->setSource(source); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    qreal playbackRate() const override { return m_player->playbackRate(); }
    void setPlaybackRate(qreal rate) override { m_player->setPlaybackRate(rate); }
    qint64 position() const override { return m_player->position(); }
    void setPosition(qint64 position) override { m_player->setPosition(position); }
    std::optional<qint64> duration() const override
    {
        const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
        if (status == QMediaPlayer::NoMedia || status == QMediaPlayer::InvalidMedia)
            return std::nullopt;
        return m_player->duration();
    }
    bool isPlaying() const override
    {
        return m_player->playbackState() == QMediaPlayer::PlayingState && m_player->playbackRate() > 0;
    }
    bool isMuted() const override { return m_audio->isMuted(); }
    void setMuted(bool muted) override { m_audio->setMuted(muted); }
    void setViewer(const QObject* viewer) override
    {
        VideoPlayback::setViewer(viewer);
        m_player->setVideoSink(viewer ? m_sink : nullptr);
    }

private:
    QMediaPlayer* m_player;
    QVideoSink* m_sink;
    QAudioOutput* m_audio;
};

} // namespace

} // namespace corvane

extern "C" Q_DECL_EXPORT corvane::VideoPlayback* corvane_make_video_playback(QObject* parent)
{
    return new corvane::QtVideoPlayback(parent);
}
