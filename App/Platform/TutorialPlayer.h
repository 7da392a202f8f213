#pragma once

#include "Model/Ports/OnboardingPort.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace corvane {

class Settings;
class VideoPlayback;

// One chapter of the setup video.
struct Lesson {
    QString title;
    double start = 0;

    bool operator==(const Lesson&) const = default;
};

// Where the setup video and its chapter list live on the content host.
namespace Tutorial {
// The content host: $CORVANE_CONTENT_URL when set (tests and the demo serve it on this computer),
// else the maker's site.
QUrl contentBase();
QUrl videoURL(const QUrl& base);
QUrl lessonsURL(const QUrl& base);
QList<Lesson> builtInLessons();
// The chapters of a lessons feed, sorted by start; none when the body is not a readable feed or
// its "lessons" are missing or empty.
std::optional<QList<Lesson>> parseLessons(const QByteArray& body);
// Whether the video answers a HEAD request with 200 within 8 s.
QCoro::Task<bool> isAvailable(QNetworkAccessManager& network, QUrl video);
} // namespace Tutorial

// The one player of the setup video, shared by the dock, the sheet and the start-up check: its
// chapters, where it is, whether it plays, its speed, and the chapters the user has watched to the
// end, which are kept in the settings ("CVTutorialLessonsDone").
class TutorialPlayer : public QObject, public TutorialPort {
    Q_OBJECT
public:
    static constexpr float startSpeed = 1.25f;

    // How the chapter list is fetched: at once, or when `loadLessons` is called (the application
    // does so once its window is up, as the first request sets up the network stack).
    enum class Lessons { fetchNow, fetchLater };

    TutorialPlayer(std::shared_ptr<QNetworkAccessManager> network, std::shared_ptr<Settings> settings, QUrl base,
        QObject* parent = nullptr, Lessons lessons = Lessons::fetchNow);
    ~TutorialPlayer() override;

    // The video's playback, made at the first call.
    VideoPlayback& playback();
    // Plays through another module file than the one beside the application; before the first
    // `playback` only.
    void setVideoModule(QString path) { m_module = std::move(path); }
    const QList<Lesson>& lessons() const { return m_lessons; }
    double now() const { return m_now; }
    bool playing() const { return m_playing; }
    float speed() const { return m_speed; }
    const QSet<QString>& done() const { return m_done; }

    int doneCount() const override;
    bool allDone() const override;
    QCoro::Task<bool> isAvailable() override;

    // The lesson the position lies in: the last that starts at or before it, else the first.
    std::optional<qsizetype> currentLesson() const;

    void toggle();
    void setSpeed(float speed);
    // Pauses at once; the flag follows without waiting for the next tick.
    void pause();
    // Seeks to `seconds` and plays from there at the chosen speed.
    void playFrom(double seconds);
    // Moves to `ms` as the position control asks. A seek watches nothing: the next step of the
    // position marks no lesson unless it is a short one.
    void seek(qint64 ms);
    // Starts at the chosen speed.
    void play();

    // One report of the playback position, in seconds; the player's own timer calls it twice a
    // second once the media player exists.
    void tick(double t);
    // The video's length in seconds when known; tests give one in place of the player's.
    void setDurationSource(std::function<std::optional<double>()> source) { m_duration = std::move(source); }
    // Whether the player runs; tests put a stand-in here too.
    void setRateSource(std::function<bool()> source) { m_rate = std::move(source); }
    // A steady clock in milliseconds, for how long playback ran between two ticks; tests give one
    // in place of the real one.
    void setElapsedSource(std::function<qint64()> source) { m_elapsed = std::move(source); }

    QCoro::Task<void> loadLessons();
    void setLessons(QList<Lesson> lessons);

Q_SIGNALS:
    void lessonsChanged();
    void nowChanged();
    void playingChanged();
    void speedChanged();
    void doneChanged();

private:
    void setPlaying(bool playing);
    void markDone(const QString& title);

    std::shared_ptr<QNetworkAccessManager> m_network;
    std::shared_ptr<Settings> m_settings;
    QUrl m_base;
    VideoPlayback* m_player = nullptr;
    QString m_module;
    QTimer m_ticker;
    QList<Lesson> m_lessons;
    double m_now = 0;
    bool m_playing = false;
    float m_speed = startSpeed;
    QSet<QString> m_done;
    std::function<std::optional<double>()> m_duration;
    std::function<bool()> m_rate;
    std::function<qint64()> m_elapsed;
    // When the last tick came, by `m_elapsed`, and whether a seek was asked since.
    qint64 m_lastTick = 0;
    bool m_seeked = false;
};

} // namespace corvane
