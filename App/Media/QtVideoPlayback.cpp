// The media module: the setup video's playback on Qt Multimedia, opened by VideoPlayback::load at
// the first use of the video.
#include "Platform/VideoPlayback.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QMutex>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>
#include <gio/gio.h>
#include <optional>
#include <utility>

namespace corvane {

namespace {

class QtVideoPlayback : public VideoPlayback {
public:
    explicit QtVideoPlayback(QObject* parent)
        : VideoPlayback(parent)
        , m_player(new QMediaPlayer(this))
    {
        // The media framework hands each decoded picture to the thread of the sink and takes a
        // hand-over that lasts more than 0.3 s for a failed stream: the window's thread, drawing
        // and converting the first picture on a busy machine, took longer, and the video stopped
        // with "Internal data stream error" before it started. The sink is made on a thread of its
        // own that does nothing else, so the media framework's pictures never wait on the window.
        m_frames.setObjectName(QStringLiteral("Video pictures"));
        m_frames.start();
        m_sinkHome->moveToThread(&m_frames);
        QMetaObject::invokeMethod(
            m_sinkHome,
            [this] {
                m_sink = new QVideoSink(m_sinkHome);
                connect(m_sink, &QVideoSink::videoFrameChanged, m_sink,
                    [this](const QVideoFrame& frame) { handOver(frame); });
            },
            Qt::BlockingQueuedConnection);

        // The video talks the user through the set-up: its sound goes to the desktop's default
        // output.
        m_player->setAudioOutput(new QAudioOutput(m_player));
        connect(m_player->audioOutput(), &QAudioOutput::mutedChanged, this, &VideoPlayback::mutedChanged);
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
            // The first error names the cause; those after it follow from it.
            if (error != QMediaPlayer::NoError && problem() != Problem::media)
                setProblem(Problem::media, text);
            Q_EMIT playingChanged();
        });
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, &VideoPlayback::playingChanged);
        // A seek asked for before the media is open would be dropped: it waits until it can be done.
        connect(m_player, &QMediaPlayer::seekableChanged, this, [this](bool seekable) {
            if (seekable && m_pendingPosition)
                m_player->setPosition(*std::exchange(m_pendingPosition, std::nullopt));
        });
    }

    ~QtVideoPlayback() override
    {
        // The player stops its pipeline first, still handing pictures to the sink's thread.
        delete m_player;
        m_sinkHome->deleteLater();
        m_frames.quit();
        m_frames.wait();
    }

    void setSource(const QUrl& source) override { m_player->setSource(source); }
    void play() override
    {
        openAgainAfterFailure();
        m_player->play();
    }
    void pause() override { m_player->pause(); }
    qreal playbackRate() const override { return m_player->playbackRate(); }
    void setPlaybackRate(qreal rate) override { m_player->setPlaybackRate(rate); }
    qint64 position() const override { return m_pendingPosition.value_or(m_player->position()); }
    void setPosition(qint64 position) override
    {
        openAgainAfterFailure();
        if (m_player->isSeekable())
            m_player->setPosition(position);
        else
            m_pendingPosition = position;
    }
    std::optional<qint64> duration() const override
    {
        const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
        if (status == QMediaPlayer::NoMedia || status == QMediaPlayer::InvalidMedia)
            return std::nullopt;
        return m_player->duration();
    }
    bool isPlaying() const override
    {
        // A failed stream leaves the player in its playing state with nothing playing.
        return problem() == Problem::none && m_player->playbackState() == QMediaPlayer::PlayingState
            && m_player->playbackRate() > 0;
    }
    // Silences the output the player plays through.
    bool isMuted() const override { return m_player->audioOutput() && m_player->audioOutput()->isMuted(); }
    void setMuted(bool muted) override
    {
        if (QAudioOutput* output = m_player->audioOutput())
            output->setMuted(muted);
    }
    void setViewer(const QObject* viewer) override
    {
        VideoPlayback::setViewer(viewer);
        m_player->setVideoSink(viewer ? m_sink : nullptr);
    }

private:
    // On the sink's thread: keeps the latest picture and has the window's thread take it when it
    // can. Pictures that come meanwhile replace it, so a busy window skips pictures instead of
    // holding the decoder's buffers.
    void handOver(const QVideoFrame& frame)
    {
        QMutexLocker lock(&m_latestLock);
        m_latest = frame;
        if (std::exchange(m_latestWaiting, true))
            return;
        QMetaObject::invokeMethod(
            this, [this] { showLatest(); }, Qt::QueuedConnection);
    }

    void showLatest()
    {
        QVideoFrame frame;
        {
            QMutexLocker lock(&m_latestLock);
            frame = std::exchange(m_latest, QVideoFrame());
            m_latestWaiting = false;
        }
        if (frame.isValid() && viewer())
            Q_EMIT picture(frame.toImage());
    }

    // A stream that failed stays failed; playing or seeking again opens it anew.
    void openAgainAfterFailure()
    {
        if (problem() != Problem::media)
            return;
        const QUrl source = m_player->source();
        setProblem(Problem::none);
        m_player->setSource(QUrl());
        m_player->setSource(source);
    }

    QMediaPlayer* m_player;
    QThread m_frames;
    // Owns the sink on its thread.
    QObject* m_sinkHome = new QObject;
    QVideoSink* m_sink = nullptr;
    std::optional<qint64> m_pendingPosition;
    QMutex m_latestLock;
    QVideoFrame m_latest;
    bool m_latestWaiting = false;
};

// GLib ends the whole process, with no way to catch it, when code asks for settings whose schema
// is not installed. The media framework fetches the video over HTTP through GIO, whose proxy
// lookup asks for the desktop's proxy settings: without their schemas (the package missing, or
// XDG_DATA_DIRS leaving out the folder that holds them), the first picture would end Corvane.
bool proxySchemasInstalled()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    for (const char* id : { "org.gnome.system.proxy", "org.gnome.system.proxy.http", "org.gnome.system.proxy.https",
             "org.gnome.system.proxy.ftp", "org.gnome.system.proxy.socks" }) {
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
        if (!schema)
            return false;
        g_settings_schema_unref(schema);
    }
    return true;
}

} // namespace

} // namespace corvane

extern "C" Q_DECL_EXPORT corvane::VideoPlayback* corvane_make_video_playback(QObject* parent)
{
    using corvane::VideoPlayback;
    if (!corvane::proxySchemasInstalled())
        return VideoPlayback::unplayable(parent, VideoPlayback::Problem::noSettingsSchemas);
    return new corvane::QtVideoPlayback(parent);
}
