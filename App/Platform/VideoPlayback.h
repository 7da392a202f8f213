#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace corvane {

// The setup video's playback: the one media player and the pictures it decodes. The media
// framework costs the launch a good part of a second and tens of megabytes, so it lives in a module
// of its own (libcorvane-video.so, beside this library) that `load` opens when the video is first
// wanted, not with the application.
class VideoPlayback : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The module's playback, or one that never plays when the module cannot be loaded (said once
    // on the log, and by its `problem`). `module` names another module file than the one beside
    // this library.
    static VideoPlayback* load(QObject* parent, const QString& module = {});

    virtual void setSource(const QUrl& source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual qreal playbackRate() const = 0;
    virtual void setPlaybackRate(qreal rate) = 0;
    // In milliseconds.
    virtual qint64 position() const = 0;
    virtual void setPosition(qint64 position) = 0;
    // The length in milliseconds (0 while not known yet); none while no readable media is loaded.
    virtual std::optional<qint64> duration() const = 0;
    // Whether it plays forward now.
    virtual bool isPlaying() const = 0;
    // The sound goes to the desktop's audio output; muting silences it and keeps the picture.
    virtual bool isMuted() const = 0;
    virtual void setMuted(bool muted) = 0;

    // Why the video cannot play, when it cannot: the playback module did not load, the media
    // framework cannot start on this computer (`noSettingsSchemas`: GLib finds none of the
    // desktop's settings schemas, without which fetching the video would end the process), or the
    // media could not be opened or decoded (then `problemDetail` says what the media framework
    // said).
    enum class Problem { none, noModule, noSettingsSchemas, media };
    // A playback that never plays, for that reason.
    static VideoPlayback* unplayable(QObject* parent, Problem problem);
    Problem problem() const { return m_problem; }
    const QString& problemDetail() const { return m_problemDetail; }

    // The one surface the pictures are for: while there is one, each decoded picture comes out by
    // `picture`; while there is none, none is decoded for showing.
    const QObject* viewer() const { return m_viewer; }
    virtual void setViewer(const QObject* viewer) { m_viewer = viewer; }

Q_SIGNALS:
    void picture(const QImage& image);
    void problemChanged();
    void mutedChanged();
    // Whether it plays forward may have changed: started, paused, stopped at the end, failed.
    void playingChanged();

protected:
    void setProblem(Problem problem, const QString& detail = {});

private:
    const QObject* m_viewer = nullptr;
    Problem m_problem = Problem::none;
    QString m_problemDetail;
};

} // namespace corvane
