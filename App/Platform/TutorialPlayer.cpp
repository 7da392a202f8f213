/*
 * Plays the tutorial video and keeps track of which lessons have been watched to their end. The
 * player is created by the first call that needs it, which also starts a half-second ticker. Each
 * tick reads the position, updates the time and the playing state, and marks a lesson done when
 * ordinary playback reaches its end. Done titles are read from the settings at construction and
 * written back at each new mark. The lessons start as a built-in list, which a readable feed from
 * the content address replaces.
 */
#include "Platform/TutorialPlayer.h"

#include "Core/DeletedLater.h"
#include "Core/DetachedTask.h"
#include "Core/Settings.h"
#include "Model/StillCurrent.h"
#include "Platform/VideoPlayback.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

const QString doneKey = QStringLiteral("CVTutorialLessonsDone");
constexpr std::chrono::milliseconds tickGap{ 500 };
constexpr std::chrono::milliseconds probeTimeout{ 8000 };
// A step this long or longer is a seek, not playback, and marks nothing, unless playback had the
// time to go that far: a tick that comes late (a busy computer) finds the position further on.
constexpr double longestStep = 3;
constexpr double endSlack = 0.5;
// What the position may run ahead of the time since the last tick, times the speed.
constexpr double lateSlack = 1;

// Without the closing slash, resolving would drop the folder's last part: "/a" with "mac/x" would
// give "/mac/x" instead of "/a/mac/x".
QUrl joined(const QUrl& base, const QString& path)
{
    QUrl folder = base;
    if (!folder.path().endsWith(u'/'))
        folder.setPath(folder.path() + u'/');
    return folder.resolved(QUrl(path));
}

} // namespace

// The variable counts only as a strictly valid http or https address; anything else falls back to
// the usual one.
QUrl Tutorial::contentBase()
{
    const QString variable = qEnvironmentVariable("CORVANE_CONTENT_URL");
    const QUrl url(variable, QUrl::StrictMode);
    if (!variable.isEmpty() && url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http"))
        return url;
    return QUrl(QStringLiteral("https://corvane.app/"));
}

QUrl Tutorial::videoURL(const QUrl& base)
{
    return joined(base, QStringLiteral("mac/tutorial/Corvane-Mac-Tutorial.mp4"));
}

QUrl Tutorial::lessonsURL(const QUrl& base)
{
    return joined(base, QStringLiteral("mac/tutorial/tutorial.json"));
}

QList<Lesson> Tutorial::builtInLessons()
{
    return {
        { QStringLiteral("What Corvane does"), 0 },
        { QStringLiteral("Download and open it"), 13 },
        { QStringLiteral("Sign in"), 31 },
        { QStringLiteral("Stay safe: use a separate account"), 41 },
        { QStringLiteral("Find people"), 95 },
        { QStringLiteral("Review and approve"), 132 },
        { QStringLiteral("Limits and safety"), 146 },
        { QStringLiteral("Get it"), 178 },
    };
}

std::optional<QList<Lesson>> Tutorial::parseLessons(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    // Every member must be a list of lessons, or the whole feed is unreadable.
    QList<Lesson> lessons;
    const QJsonObject object = document.object();
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (!member->isArray())
            return std::nullopt;
        for (const QJsonValue& item : member->toArray()) {
            const QJsonValue title = item.toObject().value(QStringLiteral("title"));
            const QJsonValue start = item.toObject().value(QStringLiteral("start"));
            if (!item.isObject() || !title.isString() || !start.isDouble())
                return std::nullopt;
            if (member.key() == u"lessons")
                lessons.append(Lesson{ title.toString(), start.toDouble() });
        }
    }
    if (lessons.isEmpty())
        return std::nullopt;
    // currentLesson() and tick() take the next entry's start as a lesson's end, so the list must
    // be in order of start.
    std::stable_sort(
        lessons.begin(), lessons.end(), [](const Lesson& a, const Lesson& b) { return a.start < b.start; });
    return lessons;
}

// Asks for the headers alone, so nothing of the video is downloaded. Any status but 200 counts as
// unavailable.
QCoro::Task<bool> Tutorial::isAvailable(QNetworkAccessManager& network, QUrl video)
{
    QNetworkRequest request(video);
    request.setTransferTimeout(int(probeTimeout.count()));
    const DeletedLater<QNetworkReply> reply(co_await network.head(request));
    co_return reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

TutorialPlayer::TutorialPlayer(std::shared_ptr<QNetworkAccessManager> network, std::shared_ptr<Settings> settings,
    QUrl base, QObject* parent, Lessons lessons)
    : QObject(parent)
    , m_network(std::move(network))
    , m_settings(std::move(settings))
    , m_base(std::move(base))
    , m_lessons(Tutorial::builtInLessons())
{
    const QStringList stored = m_settings->value(doneKey).toStringList();
    m_done = QSet<QString>(stored.begin(), stored.end());
    // Nothing means there is no player or no duration from it yet; not-a-number means it reported
    // zero. tick() skips the last lesson for the first and gives it an empty span for the second.
    m_duration = [this]() -> std::optional<double> {
        const std::optional<qint64> duration = m_player ? m_player->duration() : std::nullopt;
        if (!duration)
            return std::nullopt;
        return *duration > 0 ? double(*duration) / 1000 : std::nan("");
    };
    m_rate = [this] { return m_player && m_player->isPlaying(); };
    auto wall = std::make_shared<QElapsedTimer>();
    wall->start();
    m_elapsed = [wall] { return wall->elapsed(); };
    m_ticker.setInterval(tickGap);
    // The ticker starts only in playback(), after m_player is set, so the pointer holds here.
    connect(&m_ticker, &QTimer::timeout, this, [this] { tick(double(m_player->position()) / 1000); });
    if (lessons == Lessons::fetchNow)
        runDetached(loadLessons(), "Loading the tutorial's lessons");
}

TutorialPlayer::~TutorialPlayer() = default;

VideoPlayback& TutorialPlayer::playback()
{
    // The media framework takes a good part of a second and tens of megabytes to start, so it
    // starts when a screen first shows the video, not with the application.
    if (!m_player) {
        m_player = VideoPlayback::load(this, m_module);
        m_player->setSource(Tutorial::videoURL(m_base));
        // The play control says at once what the player does, not at the next tick: a failed
        // video or its end stops it.
        connect(m_player, &VideoPlayback::playingChanged, this, [this] { setPlaying(m_rate()); });
        m_ticker.start();
    }
    return *m_player;
}

// Counts the present lessons rather than the size of m_done, which may hold stored titles that are
// no longer in the list.
int TutorialPlayer::doneCount() const
{
    return int(std::count_if(
        m_lessons.begin(), m_lessons.end(), [this](const Lesson& lesson) { return m_done.contains(lesson.title); }));
}

bool TutorialPlayer::allDone() const
{
    return !m_lessons.isEmpty() && doneCount() == m_lessons.size();
}

QCoro::Task<bool> TutorialPlayer::isAvailable()
{
    co_return co_await Tutorial::isAvailable(*m_network, Tutorial::videoURL(m_base));
}

// The last lesson that has started wins: with the built-in list, 50 seconds gives index 3, which
// starts at 41. A time before the first start still gives index 0.
std::optional<qsizetype> TutorialPlayer::currentLesson() const
{
    if (m_lessons.isEmpty())
        return std::nullopt;
    qsizetype current = 0;
    for (qsizetype i = 0; i < m_lessons.size(); ++i)
        if (m_lessons[i].start <= m_now)
            current = i;
    return current;
}

void TutorialPlayer::toggle()
{
    if (m_playing)
        pause();
    else
        play();
}

// While paused the speed is only remembered, which avoids starting the media framework; play()
// applies it.
void TutorialPlayer::setSpeed(float speed)
{
    if (m_speed != speed) {
        m_speed = speed;
        Q_EMIT speedChanged();
    }
    if (m_playing)
        playback().setPlaybackRate(speed);
}

void TutorialPlayer::pause()
{
    if (m_player)
        m_player->pause();
    setPlaying(false);
}

void TutorialPlayer::play()
{
    // Whether it really plays is read back at the next tick.
    playback().setPlaybackRate(m_speed);
    playback().play();
}

void TutorialPlayer::playFrom(double seconds)
{
    seek(qint64(std::llround(seconds * 1000)));
    play();
}

// The flag tells the next tick that a long step came from a jump and not from a late tick.
void TutorialPlayer::seek(qint64 ms)
{
    m_seeked = true;
    playback().setPosition(ms);
}

void TutorialPlayer::tick(double t)
{
    if (!std::isfinite(t))
        return;
    const double old = m_now;
    if (m_now != t) {
        m_now = t;
        Q_EMIT nowChanged();
    }
    setPlaying(m_rate());
    // The clock is read and the seek flag cleared before the early return below, so a tick that
    // marks nothing still leaves the next one a fresh span.
    const qint64 at = m_elapsed();
    const double played = double(at - std::exchange(m_lastTick, at)) / 1000 * m_speed;
    const bool seeked = std::exchange(m_seeked, false);
    const double step = t - old;
    // At speed 2, a tick 2.5 seconds after the last gives 5 seconds played, so a step of 5 passes
    // (at most 6). The same step after a seek is dropped. Steps under 3 seconds pass either way,
    // and a step backwards or none at all never does.
    if (!(old < t && (step < longestStep || (!seeked && step <= played + lateSlack))))
        return;
    for (qsizetype i = 0; i < m_lessons.size(); ++i) {
        const Lesson& lesson = m_lessons[i];
        if (m_done.contains(lesson.title))
            continue;
        double end = lesson.start;
        if (i + 1 < m_lessons.size()) {
            end = m_lessons[i + 1].start;
        } else {
            // The last lesson has no successor, so it ends one second before the video does: a
            // length of 190 seconds gives 189.
            const std::optional<double> duration = m_duration();
            if (!duration)
                continue;
            // An unknown length leaves the end at the start, so the last lesson cannot be marked.
            if (std::isfinite(*duration) && *duration - 1 >= lesson.start)
                end = *duration - 1;
        }
        // The step must begin inside the lesson and reach its last half second. For a lesson from
        // 0 to 13, going from 12.2 to 12.7 marks it, since 12.7 is past 12.5. Only this final step
        // is checked, not whether the earlier part was played.
        if (lesson.start <= old && old < end && t >= end - endSlack)
            markDone(lesson.title);
    }
}

void TutorialPlayer::markDone(const QString& title)
{
    m_done.insert(title);
    Q_EMIT doneChanged();
    // A set has no fixed order, so sorting keeps the stored list the same for the same titles.
    QStringList titles(m_done.begin(), m_done.end());
    titles.sort();
    m_settings->setValue(doneKey, titles);
}

void TutorialPlayer::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged();
}

// Done marks go by title, so they carry over to a new list wherever a title is unchanged.
void TutorialPlayer::setLessons(QList<Lesson> lessons)
{
    if (lessons == m_lessons)
        return;
    m_lessons = std::move(lessons);
    Q_EMIT lessonsChanged();
}

QCoro::Task<void> TutorialPlayer::loadLessons()
{
    const StillCurrent still = StillCurrent(this);
    const DeletedLater<QNetworkReply> reply(co_await m_network->get(QNetworkRequest(Tutorial::lessonsURL(m_base))));
    // `still` is tested before anything of this object is used after the wait. A failed request or
    // unreadable feed keeps the lessons already in place.
    if (!still || reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return;
    if (const std::optional<QList<Lesson>> lessons = Tutorial::parseLessons(reply->readAll()))
        setLessons(*lessons);
}

} // namespace corvane
