#include "Platform/VideoPlayback.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>

namespace corvane {

namespace {

// What is left when the video cannot play here: a video that never loads, so nothing plays and no
// picture comes.
class NoVideo : public VideoPlayback {
public:
    NoVideo(QObject* parent, Problem problem)
        : VideoPlayback(parent)
    {
        setProblem(problem);
    }
    void setSource(const QUrl&) override { }
    void play() override { }
    void pause() override { }
    qreal playbackRate() const override { return m_rate; }
    void setPlaybackRate(qreal rate) override { m_rate = rate; }
    qint64 position() const override { return 0; }
    void setPosition(qint64) override { }
    std::optional<qint64> duration() const override { return std::nullopt; }
    bool isPlaying() const override { return false; }
    bool isMuted() const override { return false; }
    void setMuted(bool) override { }

private:
    qreal m_rate = 1;
};

// The folder of this library, where the module is built and installed beside it.
QString libraryFolder()
{
    Dl_info info{};
    static const int anchor = 0;
    if (dladdr(&anchor, &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace

VideoPlayback* VideoPlayback::load(QObject* parent, const QString& module)
{
    using Make = VideoPlayback* (*)(QObject*);
    const auto open = [](const QString& path) -> Make {
        // Kept loaded for the rest of the run: the playback's code lives in it.
        QLibrary library(path);
        const auto found = reinterpret_cast<Make>(library.resolve("corvane_make_video_playback"));
        if (!found)
            qWarning("Video: the media module could not be loaded (%s); the setup video will not play",
                qUtf8Printable(library.errorString()));
        return found;
    };
    Make make = nullptr;
    if (module.isEmpty()) {
        static const Make beside = open(QDir(libraryFolder()).filePath(QStringLiteral("libcorvane-video.so")));
        make = beside;
    } else {
        make = open(module);
    }
    if (make)
        return make(parent);
    return unplayable(parent, Problem::noModule);
}

VideoPlayback* VideoPlayback::unplayable(QObject* parent, Problem problem)
{
    return new NoVideo(parent, problem);
}

void VideoPlayback::setProblem(Problem problem, const QString& detail)
{
    if (problem == m_problem && detail == m_problemDetail)
        return;
    m_problem = problem;
    m_problemDetail = detail;
    Q_EMIT problemChanged();
}

} // namespace corvane
