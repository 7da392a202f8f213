// The parts of first run, web sign-in, tutorial and founder messages that are not screens: the
// founder sheet's wording rules, the showcase's timeline on the test clock, the tutorial player's
// marks, feed and probe, and the Google sign-in through the browser and the one-copy socket.
#include "Core/Characters.h"
#include "Core/Settings.h"
#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/FounderMessageFormat.h"
#include "Model/ShowcaseTimeline.h"
#include "ModelRig.h"
#include "Platform/SchemeHandler.h"
#include "Platform/SingleInstance.h"
#include "Platform/TutorialPlayer.h"
#include "Platform/WebAuthCoordinator.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

// A slot ending in _data supplies the rows for the slot of the same name, so the two have to be
// renamed together. The model-based tests make their own rig, and the timeline tests move a manual
// clock, so most waiting here takes no real time.
class TstOnboarding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void founderNames_data();
    void founderNames();
    void founderAgo_data();
    void founderAgo();
    void founderLinks_data();
    void founderLinks();

    void showcaseTypesAndLoops();
    void showcaseStopFinishesTheScene();
    void showcaseReducedMotionIsOneStillFrame();

    void lessonMarks_data();
    void lessonMarks();
    void lateTicksStillMark_data();
    void lateTicksStillMark();
    void lastLessonNeedsTheVideosLength();
    void marksPersistAndCount();
    void anUnopenedVideoWakesNothing();
    void lessonsFeed_data();
    void lessonsFeed();
    void feedAndProbeOverHTTP();

    void webAuthOpensThePageAsTheDesktopDoes();
    void callbackOnlyForTheOpenAttempt();
    void googleSignInThroughTheSocket();
    void googleRefusedThroughTheSocket();
    void callbackReachesTheProfileWithTheAttempt();
    void schemeHandlerEntry();
};

// The from column is the raw field of the message and the others are what the sheet should show. A
// missing name, an empty one and one made of spaces all become "Corvane".
void TstOnboarding::founderNames_data()
{
    QTest::addColumn<std::optional<QString>>("from");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::addColumn<QString>("first");
    QTest::newRow("missing") << std::optional<QString>() << "Corvane"
                             << "C"
                             << "Corvane";
    QTest::newRow("empty") << std::optional<QString>(QString()) << "Corvane"
                           << "C"
                           << "Corvane";
    QTest::newRow("spaces") << std::optional<QString>(QStringLiteral("  \t ")) << "Corvane"
                            << "C"
                            << "Corvane";
    // The name is trimmed but keeps its lower case; the initials are put in capitals.
    QTest::newRow("two words") << std::optional<QString>(QStringLiteral("  ada lovelace ")) << "ada lovelace"
                               << "AL"
                               << "ada";
    // Initials come from the first and the last word, so the middle name is left out: "Mary Ann
    // Evans" gives ME.
    QTest::newRow("three words") << std::optional<QString>(QStringLiteral("Mary Ann Evans")) << "Mary Ann Evans"
                                 << "ME"
                                 << "Mary";
    QTest::newRow("one word") << std::optional<QString>(QStringLiteral("jonas")) << "jonas"
                              << "J"
                              << "jonas";
    // The first name is addressed in sentences of its own: the punctuation after it goes.
    QTest::newRow("name with a phrase") << std::optional<QString>(QStringLiteral("Maya, who makes Corvane"))
                                        << "Maya, who makes Corvane"
                                        << "MC"
                                        << "Maya";
    // The initials take the first character of each word even when it is punctuation, here an
    // opening quotation mark and a bracket. The first name loses the marks on both sides and
    // becomes Jo.
    QTest::newRow("quoted") << std::optional<QString>(QStringLiteral("\u201CJo\u201D (founder)"))
                            << "\u201CJo\u201D (founder)"
                            << "\u201C("
                            << "Jo";
    // Taking the punctuation off "..." would leave nothing to address the founder by, so the word
    // is kept whole.
    QTest::newRow("only punctuation") << std::optional<QString>(QStringLiteral("... team")) << "... team"
                                      << ".T"
                                      << "...";
    // Markup is a name like any other: it reaches the sheet as text.
    QTest::newRow("markup") << std::optional<QString>(QStringLiteral("<b>x</b>")) << "<b>x</b>"
                            << "<"
                            << "<b>x</b>";
}

void TstOnboarding::founderNames()
{
    QFETCH(std::optional<QString>, from);
    FounderMessage message;
    message.from_name = from;
    // The cleaned name feeds the two calls below, so they never start from an empty text: the
    // fallback "Corvane" gives the initial C.
    const QString name = FounderMessageFormat::name(message);
    QTEST(name, "name");
    QTEST(FounderMessageFormat::initials(name), "initials");
    QTEST(FounderMessageFormat::firstName(name), "first");
}

// The rows sit on both sides of each change of unit. Under two minutes it is "just now", under an
// hour whole minutes, under 1440 minutes hours, and from there on days.
void TstOnboarding::founderAgo_data()
{
    QTest::addColumn<std::optional<double>>("secondsAgo");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << std::optional<double>() << "just now";
    QTest::newRow("30 s") << std::optional<double>(30) << "just now";
    QTest::newRow("119 s") << std::optional<double>(119) << "just now";
    // A message from the future, as a clock running behind would show it, reads as just now and
    // not as a negative age.
    QTest::newRow("future") << std::optional<double>(-300) << "just now";
    QTest::newRow("2 min") << std::optional<double>(120) << "2 min ago";
    QTest::newRow("59 min") << std::optional<double>(59 * 60) << "59 min ago";
    QTest::newRow("60 min") << std::optional<double>(60 * 60) << "1 h ago";
    QTest::newRow("89 min") << std::optional<double>(89 * 60) << "1 h ago";
    // Hours are rounded to the nearest one and a half goes up: 89 / 60 = 1.48 gives 1 h, 90 / 60 =
    // 1.5 gives 2 h.
    QTest::newRow("90 min") << std::optional<double>(90 * 60) << "2 h ago";
    // Rounding can reach 24 h: 1439 / 60 = 23.98. The unit is chosen by the minutes before
    // rounding, so this does not turn into 1 d.
    QTest::newRow("1439 min") << std::optional<double>(1439 * 60) << "24 h ago";
    QTest::newRow("1440 min") << std::optional<double>(1440 * 60) << "1 d ago";
    // Days are rounded the same way: 2160 / 1440 = 1.5 gives 2 d.
    QTest::newRow("2160 min") << std::optional<double>(2160 * 60) << "2 d ago";
}

void TstOnboarding::founderAgo()
{
    QFETCH(std::optional<double>, secondsAgo);
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    std::optional<double> created;
    // The message holds its time in milliseconds since the epoch, so 120 seconds ago is now minus
    // 120000. No value stands for a message without a time.
    if (secondsAgo)
        created = double(now.toMSecsSinceEpoch()) - *secondsAgo * 1000;
    QTEST(FounderMessageFormat::ago(created, now), "shown");
}

void TstOnboarding::founderLinks_data()
{
    QTest::addColumn<std::optional<QString>>("link");
    QTest::addColumn<bool>("offered");
    QTest::newRow("none") << std::optional<QString>() << false;
    QTest::newRow("https in capitals with spaces")
        << std::optional<QString>(QStringLiteral("  HTTPS://corvane.app/notes ")) << true;
    QTest::newRow("mailto") << std::optional<QString>(QStringLiteral("mailto:founder@corvane.app")) << true;
    // Plain http is turned down like the schemes below it, even for the same host.
    QTest::newRow("http") << std::optional<QString>(QStringLiteral("http://corvane.app")) << false;
    QTest::newRow("ftp") << std::optional<QString>(QStringLiteral("ftp://corvane.app")) << false;
    QTest::newRow("javascript") << std::optional<QString>(QStringLiteral("javascript:alert(1)")) << false;
    QTest::newRow("file") << std::optional<QString>(QStringLiteral("file:///etc/passwd")) << false;
    // Without a scheme the text is not completed to https; it is simply not offered.
    QTest::newRow("no scheme") << std::optional<QString>(QStringLiteral("corvane.app/notes")) << false;
}

void TstOnboarding::founderLinks()
{
    QFETCH(std::optional<QString>, link);
    QTEST(FounderMessageFormat::safeLink(link).has_value(), "offered");
}

// Walks one whole scene and into the next on the manual clock. The stages are 0 listening, 1 feed
// gone, 2 typing, 3 reply complete, 4 the last one before the card leaves.
void TstOnboarding::showcaseTypesAndLoops()
{
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC));
    // The sleeper moves the clock it is given, so time passes in this test when advance() is
    // called and at no other moment.
    auto sleeper = std::make_shared<SteppedSleeper>(*clock);
    ShowcaseTimeline timeline(sleeper);
    QList<int> typed;
    QList<int> stages;
    // Records a value only when it differs from the last one, since changed is sent for other
    // reasons as well. The typed counts are kept for scene 0 alone, so the next story's typing
    // does not mix with them.
    connect(&timeline, &ShowcaseTimeline::changed, this, [&] {
        if (timeline.scene() == 0 && (typed.isEmpty() || typed.last() != timeline.typed()))
            typed.append(timeline.typed());
        if (stages.isEmpty() || stages.last() != timeline.stage())
            stages.append(timeline.stage());
    });
    timeline.run(false);
    // The very first scene starts with the feed already there, rows 0 to 7 then 0 and 1.
    QVERIFY(timeline.feedVisible());
    QCOMPARE(timeline.feedRow(0), ShowcaseTimeline::feed()[0]);
    QCOMPARE(timeline.feedRow(9), ShowcaseTimeline::feed()[1]);
    QCOMPARE(timeline.stage(), 0);
    sleeper->advance(2300ms);
    QCOMPARE(timeline.stage(), 1);
    QVERIFY(!timeline.feedVisible());
    // 300 ms and then 1400 ms lie between the feed going and the typing starting; the block at the
    // end of the reply is the typing cursor.
    sleeper->advance(300ms + 1400ms);
    QCOMPARE(timeline.stage(), 2);
    QVERIFY(timeline.shownReply().endsWith(u'▍'));
    // Typing 95 characters takes 32 steps, 31 of three and a last one of two. Forty steps leave
    // some room without running through the 900 ms pause that follows.
    for (int tick = 0; tick < 40; ++tick)
        sleeper->advance(28ms);
    // Story 1's reply has 95 characters: three more every 28 ms up to 93, then the rest at once.
    QList<int> expected;
    for (int k = 0; k <= 93; k += 3)
        expected.append(k);
    expected.append(95);
    // Compares the start of the record with 0, 3, 6 up to 93 and then 95, so a skipped or doubled
    // step shows up at its place.
    QCOMPARE(typed.mid(0, expected.size()), expected);
    sleeper->advance(900ms);
    QCOMPARE(timeline.stage(), 3);
    // The cursor goes as soon as the reply is complete.
    QVERIFY(!timeline.shownReply().contains(u'▍'));
    sleeper->advance(1100ms);
    QCOMPARE(timeline.stage(), 4);
    // The finished card stays for 2600 ms and takes 350 ms to leave before the scene number moves
    // on.
    sleeper->advance(2600ms + 350ms);
    QCOMPARE(timeline.scene(), 1);
    QVERIFY(!timeline.cardVisible());
    QCOMPARE(stages.mid(0, 6), (QList<int>{ 0, 1, 2, 3, 4, 0 }));
    // The next scene moves the feed on by three questions and tells the next story.
    QCOMPARE(timeline.feedRow(0), ShowcaseTimeline::feed()[3]);
    QCOMPARE(timeline.story().source, QStringLiteral("X"));
    // Stopping and moving the clock once more gives a sleep still under way the chance to end
    // before the timeline is destroyed.
    timeline.stop();
    sleeper->advance(1ms);
}

// stop() does not break a scene off in the middle. The remaining steps run without their pauses,
// finished is sent, and the timeline is left at the start of the next scene, ready for another
// run().
void TstOnboarding::showcaseStopFinishesTheScene()
{
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC));
    auto sleeper = std::make_shared<SteppedSleeper>(*clock);
    ShowcaseTimeline timeline(sleeper);
    timeline.run(false);
    // The first three times reach the typing stage, 4000 ms in all, and 56 ms are two typing
    // steps, so the stop falls in the middle of a reply.
    sleeper->advance(2300ms + 300ms + 1400ms + 56ms);
    QCOMPARE(timeline.stage(), 2);
    QVERIFY(timeline.cardVisible());
    QSignalSpy finished(&timeline, &ShowcaseTimeline::finished);
    timeline.stop();
    // finished may already be sent inside stop(), in which case wait() would wait for a second one
    // that never comes. The count is therefore looked at first.
    QVERIFY(finished.count() == 1 || finished.wait(2000));
    // The rest of the scene ran at once: the card is gone and the next story is up.
    QVERIFY(!timeline.cardVisible());
    QCOMPARE(timeline.scene(), 1);
    // The count is still that of the first story's full reply although the scene has moved on; it
    // is not set back until the next run starts typing.
    QCOMPARE(timeline.typed(), int(characterCount(ShowcaseTimeline::stories()[0].reply)));
    QVERIFY(!timeline.running());
    // No sleep may be left over, or it would wake later and push a stopped timeline on.
    QCOMPARE(sleeper->pending(), 0);
    // Shown again, it goes on with the second story from the listening step.
    timeline.run(false);
    QCOMPARE(timeline.stage(), 0);
    QCOMPARE(timeline.story().source, QStringLiteral("X"));
    timeline.stop();
}

// With reduced motion the finished card of the first story is shown at once: last stage, whole
// reply, no feed and no typing cursor. Nothing sleeps, so nothing on the screen will move later.
void TstOnboarding::showcaseReducedMotionIsOneStillFrame()
{
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC));
    auto sleeper = std::make_shared<SteppedSleeper>(*clock);
    ShowcaseTimeline timeline(sleeper);
    timeline.run(true);
    QCOMPARE(timeline.stage(), 4);
    QCOMPARE(timeline.typed(), 95);
    QVERIFY(timeline.cardVisible());
    QVERIFY(!timeline.feedVisible());
    QCOMPARE(timeline.shownReply(), ShowcaseTimeline::stories()[0].reply);
    QCOMPARE(timeline.story().source, QStringLiteral("Reddit"));
    QCOMPARE(sleeper->pending(), 0);
}

namespace {

// A tutorial player whose video length, playback rate and clock come from the test, so positions
// can be fed to tick() without a video. The settings live in a temporary folder of their own and
// marks do not leak from one test to the next.
struct PlayerRig {
    QTemporaryDir dir;
    // Declared after dir because its initializer asks dir for the path; changing the order of the
    // two members would use dir before it is made.
    std::shared_ptr<Settings> settings
        = std::make_shared<Settings>(dir.filePath(QStringLiteral("settings.ini")), nullptr);
    std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
    std::unique_ptr<TutorialPlayer> player;
    // The length of the video in seconds; no value stands for no video loaded.
    std::optional<double> duration = 200;
    // The steady clock the player reads between ticks, in milliseconds.
    qint64 wall = 0;

    // The default address has no tutorial server behind it, so tests that use it work with the
    // built-in lessons.
    explicit PlayerRig(QUrl base = QUrl(QStringLiteral("http://127.0.0.1:9/"))) { make(std::move(base)); }
    // Replaces the player and keeps the settings, which is how a test plays the next run of the
    // app. The sources hold a pointer to this rig, so it must stay in place as long as the player
    // lives.
    void make(QUrl base)
    {
        player = std::make_unique<TutorialPlayer>(network, settings, std::move(base));
        player->setDurationSource([this] { return duration; });
        player->setRateSource([] { return false; });
        player->setElapsedSource([this] { return wall; });
    }
};

} // namespace

// Each row is a pair of positions in seconds. A lesson is marked when playback runs into its last
// half second or past its end, not when the user jumps there.
void TstOnboarding::lessonMarks_data()
{
    QTest::addColumn<QList<double>>("ticks");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("playback out of lesson 1") << QList<double>{ 12.2, 12.7 } << QStringList{ "What Corvane does" };
    QTest::newRow("not yet within half a second") << QList<double>{ 12.0, 12.4 } << QStringList{};
    // 15 s in one step is more than playback could have done, so it counts as a seek and marks
    // nothing.
    QTest::newRow("seek of 15 s") << QList<double>{ 5, 20 } << QStringList{};
    // A step of 2.5 s is still small enough to pass for playback, even though it jumps over the
    // end of the lesson.
    QTest::newRow("short skip past the end") << QList<double>{ 11, 13.5 } << QStringList{ "What Corvane does" };
    // 12.8 lies close enough to the end, but coming from 14 the position ran backwards.
    QTest::newRow("backwards") << QList<double>{ 14, 12.8 } << QStringList{};
    // The last lesson has no next one to end it, so the video's length is used. With 200 s, a
    // position of 198.6 marks it and the 198.4 of the next row does not.
    QTest::newRow("last lesson of a 200 s video") << QList<double>{ 197, 198.6 } << QStringList{ "Get it" };
    QTest::newRow("last lesson short of its end") << QList<double>{ 197, 198.4 } << QStringList{};
}

void TstOnboarding::lessonMarks()
{
    QFETCH(QList<double>, ticks);
    // The clock in this rig stays at 0 between ticks, so these rows see the fixed allowance for a
    // step and none for time that has passed.
    PlayerRig rig;
    for (double t : ticks)
        rig.player->tick(t);
    // Every row expects one title at most, so the order in which done() gives its titles does not
    // matter.
    QStringList marked(rig.player->done().begin(), rig.player->done().end());
    QTEST(marked, "marked");
}

// On a busy computer the ticks come late and the position has run further on between them:
// a step playback had the time for still marks the lesson it ran out of; a seek never does.
void TstOnboarding::lateTicksStillMark_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<qint64>("after");
    // True when the test calls seek() between the two ticks; otherwise the position simply turns
    // up further on.
    QTest::addColumn<bool>("seek");
    QTest::addColumn<QStringList>("marked");
    // 4 s at 1.25 times plays 5 s.
    QTest::newRow("late tick") << 10.0 << 15.0 << qint64(4000) << false << QStringList{ "What Corvane does" };
    // The same positions and the same time as the row above: the call to seek() alone makes the
    // difference.
    QTest::newRow("seek between late ticks") << 10.0 << 15.0 << qint64(4000) << true << QStringList{};
    // In 4 s playback at 1.25 covers 5 s, but the position moved 10 s, so this is taken as a jump
    // even though seek() was not called.
    QTest::newRow("further than playback went") << 10.0 << 20.0 << qint64(4000) << false << QStringList{};
    QTest::newRow("seek on time") << 5.0 << 20.0 << qint64(500) << false << QStringList{};
}

void TstOnboarding::lateTicksStillMark()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(qint64, after);
    QFETCH(bool, seek);
    PlayerRig rig;
    // The first tick marks nothing by itself; it gives the position and the time from which the
    // second one is measured.
    rig.player->tick(from);
    // Moves the clock the player reads, not the position, to play a tick that comes late.
    rig.wall += after;
    if (seek) {
        // No media framework in this test: the seek reaches a playback that never plays.
        rig.player->setVideoModule(QStringLiteral("/nonexistent/libcorvane-video.so"));
        // seek() takes milliseconds, while tick() and the columns use seconds.
        rig.player->seek(qint64(to * 1000));
    }
    rig.player->tick(to);
    QStringList marked(rig.player->done().begin(), rig.player->done().end());
    QTEST(marked, "marked");
}

void TstOnboarding::lastLessonNeedsTheVideosLength()
{
    PlayerRig rig;
    // Shorter than the last lesson's start plus a second: never marked.
    rig.duration = 178.5;
    // Goes through the rest of the video in half-second steps, past the stated length, so that the
    // missing mark cannot be blamed on a step that looked like a seek.
    for (double t = 178; t < 200; t += 0.5)
        rig.player->tick(t);
    QVERIFY(!rig.player->done().contains(QStringLiteral("Get it")));
    // No video loaded: the last lesson is left alone.
    rig.duration.reset();
    rig.player->tick(177);
    // A small step forward inside the last lesson, to show that without a length there is no end
    // to measure against.
    rig.player->tick(178.6);
    QVERIFY(!rig.player->done().contains(QStringLiteral("Get it")));
}

// Marks are kept by lesson title and counted against the current list of lessons, so the count can
// go down when the list changes while the stored marks stay as they are.
void TstOnboarding::marksPersistAndCount()
{
    PlayerRig rig;
    QCOMPARE(rig.player->doneCount(), 0);
    QVERIFY(!rig.player->allDone());
    // The speed a player starts with when the settings hold none; the allowance for late ticks
    // rests on the same 1.25.
    QCOMPARE(rig.player->speed(), 1.25f);
    rig.player->tick(12.2);
    rig.player->tick(12.7);
    QCOMPARE(rig.player->doneCount(), 1);
    // At 12.7 the lesson is already marked but still the current one: the mark comes shortly
    // before the next lesson begins.
    QCOMPARE(rig.player->currentLesson(), qsizetype(0));
    rig.player->tick(13.2);
    QCOMPARE(rig.player->currentLesson(), qsizetype(1));
    // Kept in the settings for the next run.
    rig.make(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    // This is a new player on the same settings, so the mark has been read back from there.
    QCOMPARE(rig.player->doneCount(), 1);
    // A renamed lesson's old mark counts for nothing; an empty list is never all done.
    rig.player->setLessons({ { QStringLiteral("What it does"), 0 }, { QStringLiteral("Sign in"), 31 } });
    QCOMPARE(rig.player->doneCount(), 0);
    rig.player->setLessons({});
    QVERIFY(!rig.player->allDone());
    QCOMPARE(rig.player->doneCount(), 0);
    // With no lessons there is no current one, which is different from index 0.
    QCOMPARE(rig.player->currentLesson(), std::nullopt);
}

void TstOnboarding::anUnopenedVideoWakesNothing()
{
    // The application holds a player from launch to quit; until a screen opens the video, its
    // position is not polled.
    struct TimerCounter : QObject {
        int timers = 0;
        // Installed on the application, the filter sees timer events for every object of this
        // thread. Returning false lets each event go on to its receiver, so counting changes
        // nothing.
        bool eventFilter(QObject*, QEvent* event) override
        {
            timers += event->type() == QEvent::Timer;
            return false;
        }
    } counter;
    auto network = std::make_shared<QNetworkAccessManager>();
    QTemporaryDir dir;
    // fetchLater keeps the constructor from asking for the lessons feed, whose request could bring
    // timers of its own into the count.
    TutorialPlayer player(network, std::make_shared<Settings>(dir.filePath(QStringLiteral("settings.ini")), nullptr),
        QUrl(QStringLiteral("http://127.0.0.1:9/")), nullptr, TutorialPlayer::Lessons::fetchLater);
    QCoreApplication::instance()->installEventFilter(&counter);
    // Long enough for a position poll several times a second to show itself.
    QTest::qWait(1200);
    QCoreApplication::instance()->removeEventFilter(&counter);
    QCOMPARE(counter.timers, 0);
}

// An empty titles column means the feed is refused as a whole. A single faulty lesson is enough
// for that; the good ones beside it are not picked out.
void TstOnboarding::lessonsFeed_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("titles");
    // A feed with no lessons is refused too, so it cannot empty the list of chapters.
    QTest::newRow("empty list") << QByteArray(R"({"lessons": []})") << QStringList{};
    // The number under version is what spoils this feed. The last row has a further member that is
    // an empty list, and it is accepted.
    QTest::newRow("another member that is not lessons")
        << QByteArray(R"({"version": 2, "lessons": [{"title": "A", "start": 1}]})") << QStringList{};
    QTest::newRow("no start") << QByteArray(R"({"lessons": [{"title": "A"}]})") << QStringList{};
    // A number written as text is not converted.
    QTest::newRow("start as text") << QByteArray(R"({"lessons": [{"title": "A", "start": "1"}]})") << QStringList{};
    QTest::newRow("not json") << QByteArray("<html>") << QStringList{};
    // Sorted by start with ties left as they come: A and B both start at 2 and A stands first in
    // the file, C at 9.5 goes last. An unknown member inside a lesson is ignored.
    QTest::newRow("sorted, ties in file order")
        << QByteArray(R"({"lessons": [{"title": "C", "start": 9.5}, {"title": "A", "start": 2},
            {"title": "B", "start": 2, "extra": true}], "other": []})")
        << QStringList{ "A", "B", "C" };
}

void TstOnboarding::lessonsFeed()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, titles);
    const std::optional<QList<Lesson>> lessons = Tutorial::parseLessons(body);
    // A refused feed gives no value, not an empty list, so the caller can tell it from a usable
    // one and keep the chapters it has.
    QCOMPARE(lessons.has_value(), !titles.isEmpty());
    QStringList got;
    for (const Lesson& lesson : lessons.value_or(QList<Lesson>()))
        got.append(lesson.title);
    QCOMPARE(got, titles);
}

void TstOnboarding::feedAndProbeOverHTTP()
{
    FakeWebService web;
    // The probe for the video is a HEAD request, so the film itself is not fetched.
    web.script("HEAD", QStringLiteral("mac/tutorial/Corvane-Mac-Tutorial.mp4"), FakeAnswer::text("", 200));
    web.script("GET", QStringLiteral("mac/tutorial/tutorial.json"),
        FakeAnswer::json(R"({"lessons": [{"title": "Sign in", "start": 31}, {"title": "Start", "start": 0}]})"));
    // Making the player starts the feed request, which is why both answers are scripted first.
    PlayerRig rig(web.base());
    QVERIFY(QTest::qWaitFor([&] { return rig.player->lessons().size() == 2; }, 5000));
    // The feed names "Sign in" first, but "Start" begins at 0 and comes first after sorting.
    QCOMPARE(rig.player->lessons().first().title, QStringLiteral("Start"));
    QVERIFY(QCoro::waitFor(rig.player->isAvailable()));
    web.script("HEAD", QStringLiteral("mac/tutorial/Corvane-Mac-Tutorial.mp4"), FakeAnswer::text("", 404));
    // The answer changes with the server on the same player, so isAvailable() asks again each time
    // and keeps no earlier result.
    QVERIFY(!QCoro::waitFor(rig.player->isAvailable()));
    // A feed that fails keeps the built-in chapters.
    web.script("GET", QStringLiteral("mac/tutorial/tutorial.json"), FakeAnswer::text("", 500));
    PlayerRig failing(web.base());
    // The service counts requests from both rigs: the first one made one, and the second request
    // is the failing player's.
    QVERIFY(QTest::qWaitFor([&] { return web.requestsTo(QStringLiteral("mac/tutorial/tutorial.json")).size() == 2; }));
    // The server has seen the request, but its answer still has to reach the player. Without this
    // pause the list might be compared before the failure was handled.
    QTest::qWait(50);
    QCOMPARE(failing.player->lessons(), Tutorial::builtInLessons());
}

// start() answers whether a page was really opened, and the attempt is open exactly when it was. A
// refused start also ends the attempt that was open before it.
void TstOnboarding::webAuthOpensThePageAsTheDesktopDoes()
{
    auto desktop = std::make_shared<RecordingDesktop>();
    WebAuthCoordinator coordinator(desktop);
    // The device code is two levels deep: next decodes to /device?code=AB-CD&client=mac, and the
    // attempt's code is taken from that inner address.
    const QUrl page(QStringLiteral("https://corvane.app/auth/google?next=%2Fdevice%3Fcode%3DAB-CD%26client%3Dmac"));
    QVERIFY(QCoro::waitFor(coordinator.start(page)));
    QCOMPARE(desktop->opened, QList<QUrl>{ page });
    QCOMPARE(coordinator.attemptCode(), QStringLiteral("AB-CD"));
    QVERIFY(coordinator.isOpen());
    // Not a web page: nothing is opened.
    QVERIFY(!QCoro::waitFor(coordinator.start(QUrl(QStringLiteral("file:///etc/passwd")))));
    QVERIFY(!coordinator.isOpen());
    // Still the one page from the first start; the file address never reached the desktop.
    QCOMPARE(desktop->opened.size(), 1);
    // No browser took the page: nobody is on it to call back, so the attempt is not left open.
    desktop->browserOpens = false;
    QVERIFY(!QCoro::waitFor(coordinator.start(page)));
    QVERIFY(!coordinator.isOpen());
    // The code fits the page just tried, so it is refused because no attempt is open and for no
    // other reason.
    QVERIFY(!coordinator.receive(QUrl(QStringLiteral("corvane://auth?status=denied&code=AB-CD"))));
    // Cancelling with nothing open is allowed.
    coordinator.cancel();
}

// receive() returns true only when it takes the address: an attempt must be open, the scheme must
// be ours and the code must fit. A refusal leaves the attempt and its flags as they were.
void TstOnboarding::callbackOnlyForTheOpenAttempt()
{
    auto desktop = std::make_shared<RecordingDesktop>();
    WebAuthCoordinator coordinator(desktop);
    const QUrl denied(QStringLiteral("corvane://auth?status=denied&code=AB-CD"));
    // No attempt open: nothing is taken.
    QVERIFY(!coordinator.receive(denied));
    QVERIFY(!coordinator.denied());
    QVERIFY(QCoro::waitFor(
        coordinator.start(QUrl(QStringLiteral("https://x.test/auth/google?next=%2Fdevice%3Fcode%3DAB-CD")))));
    // A newer attempt replaces it; the older one's callback is not this one's.
    QVERIFY(QCoro::waitFor(
        coordinator.start(QUrl(QStringLiteral("https://x.test/auth/google?next=%2Fdevice%3Fcode%3DEF-GH")))));
    QVERIFY(!coordinator.receive(denied));
    QVERIFY(!coordinator.denied());
    // The older attempt's callback did not end the newer one, which can still be answered.
    QVERIFY(coordinator.isOpen());
    // Another scheme is never ours.
    QVERIFY(!coordinator.receive(QUrl(QStringLiteral("https://x.test/?status=denied&code=EF-GH"))));
    QVERIFY(coordinator.receive(QUrl(QStringLiteral("corvane://auth?status=denied&code=EF-GH"))));
    QVERIFY(coordinator.denied());
    // Taking a callback closes the attempt, so the same address sent twice is taken once.
    QVERIFY(!coordinator.isOpen());
    // The flags last until the next start, which clears them.
    QVERIFY(QCoro::waitFor(coordinator.start(QUrl(QStringLiteral("https://x.test/auth/google")))));
    QVERIFY(!coordinator.denied());
    // This page carried no code, so a callback without one fits it. With status=ok the attempt
    // closes and denied stays false.
    QVERIFY(coordinator.receive(QUrl(QStringLiteral("corvane://auth?status=ok"))));
    QVERIFY(!coordinator.denied());
    QVERIFY(!coordinator.cancelledByUser());
    // Ended by us: a callback that still comes finds nothing open.
    QVERIFY(QCoro::waitFor(coordinator.start(QUrl(QStringLiteral("https://x.test/auth/google")))));
    coordinator.cancel();
    QVERIFY(!coordinator.receive(QUrl(QStringLiteral("corvane://auth?status=denied"))));
    QVERIFY(!coordinator.denied());
}

namespace {

// A second copy started by the browser with a callback address: it hands the address over the
// socket, as the entry does.
bool forwardFromSecondCopy(const QString& socket, const QString& argument)
{
    // Works on the same socket path as the running copy but with a real timer, so its waiting does
    // not depend on the test clock.
    SingleInstance second(socket, std::make_shared<TimerSleeper>());
    // The running copy holds the socket, so this claim has to fail. If it succeeded there would be
    // nobody to hand the address to.
    if (second.claim())
        return false;
    // Picks the address with our scheme out of the command line, program name included; with none
    // there the function answers false.
    const std::optional<QUrl> url
        = SingleInstance::schemeArgument({ QStringLiteral("corvane"), argument }, WebAuthCoordinator::scheme);
    // True means that the running copy took the address, not merely that it was sent. waitFor()
    // keeps the event loop turning, which lets the running copy answer from this same thread.
    return url && QCoro::waitFor(second.forward(*url));
}

} // namespace

// Plays all the parts of a sign-in: the model asks for a device code and opens the page, a
// separate network manager acts as the browser and approves that code, a second copy forwards the
// callback, and the model collects the key from the server. The callback closes the attempt; the
// key comes over HTTP.
void TstOnboarding::googleSignInThroughTheSocket()
{
    ModelRig rig;
    rig.account->requireSignIn(QStringLiteral("pw-12345678"), QStringLiteral("key-google"));
    auto coordinator = std::make_shared<WebAuthCoordinator>(rig.desktop);
    // Put into the services before make(), so the model opens its page through the coordinator
    // that the socket feeds.
    rig.services.webAuth = coordinator;
    QTemporaryDir runtime;
    SingleInstance running(SingleInstance::socketPath(runtime.path(), std::nullopt), rig.sleeper);
    QVERIFY(running.claim());
    // The result of receive() goes back over the socket and becomes the answer forward() gives the
    // second copy.
    running.setUrlTaker([&coordinator](const QUrl& url) { return coordinator->receive(url); });
    AppModel& model = rig.make();

    model.accountController().signInWithGoogle();
    // The code comes from the server, and the page cannot be checked until it is there.
    QVERIFY(QTest::qWaitFor([&] { return model.account().signInCode().has_value(); }));
    QVERIFY(coordinator->isOpen());
    QCOMPARE(rig.desktop->opened.size(), 1);
    const QUrl page = rig.desktop->opened.first();
    QCOMPARE(page.path(), QStringLiteral("/auth/google"));
    const QString code = model.account().signInCode()->user_code;
    // The coordinator read its code out of the page's address, so this shows that the page was
    // made for the code the model is waiting on.
    QCOMPARE(coordinator->attemptCode(), code);

    // The user signs in with Google in the browser: the service approves the device code.
    QNetworkAccessManager browser;
    QNetworkRequest login(rig.web->base().resolved(QUrl(QStringLiteral("auth/login"))));
    login.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> loggedIn(browser.post(login,
        QJsonDocument(QJsonObject{ { "email", rig.account->me.value("email") }, { "password", "pw-12345678" } })
            .toJson()));
    QVERIFY(QTest::qWaitFor([&] { return loggedIn->isFinished(); }));
    QCOMPARE(loggedIn->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QNetworkRequest approve(rig.web->base().resolved(QUrl(QStringLiteral("device?code=") + code)));
    // Sends back the name and value alone; what follows the first semicolon in Set-Cookie are
    // attributes, which do not belong in a Cookie header.
    approve.setRawHeader("Cookie", loggedIn->rawHeader("Set-Cookie").split(';').first());
    // Redirects are not followed, so the 303 that answers the approval can be checked itself.
    approve.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> approved(browser.post(approve, QByteArray()));
    QVERIFY(QTest::qWaitFor([&] { return approved->isFinished(); }));
    QVERIFY2(approved->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 303,
        approved->readAll() + " " + approved->url().toEncoded());
    // The page calls back on our scheme; a later copy passes it to this one.
    QVERIFY(forwardFromSecondCopy(running.path(), QStringLiteral("corvane://auth?status=ok&code=") + code));
    QVERIFY(QTest::qWaitFor([&] { return !coordinator->isOpen(); }));

    // The model waits on the test sleeper before it asks the server again, so the clock has to be
    // moved for the approval to be noticed. The wait after it is real time for the HTTP answer.
    rig.sleeper->advance(1500ms);
    QVERIFY(QTest::qWaitFor([&] { return model.account().apiKey() == QStringLiteral("key-google"); }, 5000));
    QVERIFY(!model.account().signInError());
    QVERIFY(!coordinator->isOpen());
}

// The same path as the sign-in above, but the device code is never approved and the callbacks say
// denied. A refusal for this attempt's code must end the sign-in with a message and without a key.
void TstOnboarding::googleRefusedThroughTheSocket()
{
    ModelRig rig;
    rig.account->requireSignIn(QStringLiteral("pw-12345678"), QStringLiteral("key-google"));
    auto coordinator = std::make_shared<WebAuthCoordinator>(rig.desktop);
    rig.services.webAuth = coordinator;
    QTemporaryDir runtime;
    SingleInstance running(SingleInstance::socketPath(runtime.path(), std::nullopt), rig.sleeper);
    QVERIFY(running.claim());
    running.setUrlTaker([&coordinator](const QUrl& url) { return coordinator->receive(url); });
    AppModel& model = rig.make();

    model.accountController().signInWithGoogle();
    QVERIFY(QTest::qWaitFor([&] { return model.account().signInCode().has_value(); }));
    // A callback for some other code is refused, and the second copy hears so; the attempt goes on.
    QVERIFY(!forwardFromSecondCopy(running.path(), QStringLiteral("corvane://auth?status=denied&code=ZZZZ-ZZZZ")));
    QVERIFY(coordinator->isOpen());
    const QString code = model.account().signInCode()->user_code;
    QVERIFY(forwardFromSecondCopy(running.path(), QStringLiteral("corvane://auth?status=denied&code=") + code));
    QVERIFY(QTest::qWaitFor([&] { return coordinator->denied(); }));
    // The refusal is already with the coordinator; the sign-in itself ends after the model's next
    // wait is over.
    rig.sleeper->advance(1500ms);
    QVERIFY(QTest::qWaitFor([&] { return !model.account().isSigningIn(); }, 5000));
    // The user's own refusal reads as a cancelled sign-in, and no key may have been stored along
    // the way.
    QCOMPARE(model.account().signInError(), QStringLiteral("Sign-in was cancelled."));
    QVERIFY(!model.account().apiKey());
}

// Copies of two profiles and one without, each with its own sign-in page open or none: the copy
// the browser starts offers the callback around until the copy whose attempt it names takes it.
void TstOnboarding::callbackReachesTheProfileWithTheAttempt()
{
    QTemporaryDir runtime;
    auto sleeper = std::make_shared<TimerSleeper>();
    // One running copy of the app as far as callbacks go: its socket, its sign-in attempt and a
    // desktop that records the page instead of opening a browser.
    struct Copy {
        std::unique_ptr<SingleInstance> instance;
        std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
        std::unique_ptr<WebAuthCoordinator> coordinator;
    };
    // The third name would climb out of the folder if it were used as a path piece unchanged.
    const QList<std::optional<QString>> profiles{ std::nullopt, QStringLiteral("work"), QStringLiteral("a/../b") };
    std::vector<Copy> copies(profiles.size());
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        Copy& copy = copies[size_t(i)];
        copy.instance
            = std::make_unique<SingleInstance>(SingleInstance::socketPath(runtime.path(), profiles[i]), sleeper);
        QVERIFY(copy.instance->claim());
        copy.coordinator = std::make_unique<WebAuthCoordinator>(copy.desktop);
        // The taker holds a plain pointer, while the coordinator is owned by the same Copy and
        // stays where it is on the heap until the test ends.
        copy.instance->setUrlTaker(
            [coordinator = copy.coordinator.get()](const QUrl& url) { return coordinator->receive(url); });
    }
    // The profile's name stays inside the folder, and every copy is found there.
    QCOMPARE(QFileInfo(copies[2].instance->path()).dir(), QDir(runtime.path()));
    QStringList found = SingleInstance::socketPaths(runtime.path());
    // The order in which the sockets are found carries no promise here, so both lists are sorted
    // before they are compared.
    found.sort();
    QStringList expected{ copies[0].instance->path(), copies[1].instance->path(), copies[2].instance->path() };
    expected.sort();
    QCOMPARE(found, expected);

    const auto page = [](const QString& code) {
        return QUrl(QStringLiteral("https://x.test/auth/google?next=%2Fdevice%3Fcode%3D") + code);
    };
    // Copy 0 is left without an attempt, so it has to refuse every callback below.
    QVERIFY(QCoro::waitFor(copies[1].coordinator->start(page(QStringLiteral("WORK-1111")))));
    QVERIFY(QCoro::waitFor(copies[2].coordinator->start(page(QStringLiteral("ODD-2222")))));

    // The browser's copy runs without a profile: its own copy is asked first and refuses.
    SingleInstance browserCopy(SingleInstance::socketPath(runtime.path(), std::nullopt), sleeper);
    // deliver() goes through the sockets in the folder and stops at the copy that accepts. This
    // one does not claim its path, because copy 0 already holds it.
    QVERIFY(QCoro::waitFor(
        browserCopy.deliver(QUrl(QStringLiteral("corvane://auth?status=denied&code=ODD-2222")), runtime.path())));
    QVERIFY(copies[2].coordinator->denied());
    QVERIFY(!copies[2].coordinator->isOpen());
    // The copy named work may have been asked on the way, and its refusal has to leave its own
    // attempt untouched.
    QVERIFY(copies[1].coordinator->isOpen());
    QVERIFY(!copies[1].coordinator->denied());

    // Once the attempt has ended, nobody takes its callback again; the open one still waits.
    QVERIFY(!QCoro::waitFor(
        browserCopy.deliver(QUrl(QStringLiteral("corvane://auth?status=denied&code=ODD-2222")), runtime.path())));
    // No copy took the repeated callback, so deliver() answers false, and asking around has not
    // closed the open attempt.
    QVERIFY(copies[1].coordinator->isOpen());
    QVERIFY(QCoro::waitFor(
        browserCopy.deliver(QUrl(QStringLiteral("corvane://auth?status=ok&code=WORK-1111")), runtime.path())));
    QVERIFY(!copies[1].coordinator->isOpen());
    QVERIFY(!copies[1].coordinator->denied());
    QVERIFY(!copies[0].coordinator->denied());
}

// Installs into temporary folders and reads back the two files: the desktop entry that starts the
// program with an address, and the list that makes this entry the default for the scheme.
void TstOnboarding::schemeHandlerEntry()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString config = dir.filePath(QStringLiteral("config"));
    // The path has a space and a dollar sign, the two things that would split or change it if the
    // entry did not quote them.
    SchemeHandler handler(QStringLiteral("/opt/my apps/$HOME/corvane"), data, config);
    QVERIFY(handler.install());
    QFile entry(handler.entryPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // The entry holds two backslashes before the dollar sign. Reading it as a desktop entry string
    // makes them one, and the rule for quoted arguments then turns the backslash and dollar into a
    // plain dollar, so the real path comes out.
    const QString text = QString::fromUtf8(entry.readAll());
    // The path stays one argument whatever it holds; the address is the only field code.
    QVERIFY(text.contains(QStringLiteral("Exec=\"/opt/my apps/\\\\$HOME/corvane\" %u\n")));
    QVERIFY(text.contains(QStringLiteral("MimeType=x-scheme-handler/corvane;\n")));
    QFile apps(handler.mimeAppsPath());
    QVERIFY(apps.open(QIODevice::ReadOnly));
    // There was no such file before, so the group heading has to be written along with the line.
    QCOMPARE(apps.readAll(), QByteArray("[Default Applications]\nx-scheme-handler/corvane=corvane-url.desktop;\n"));
    // Closed so that the same QFile can be opened again in another mode further down.
    apps.close();

    // A handler the user chose stays theirs, and the other lines are kept.
    QVERIFY(apps.open(QIODevice::WriteOnly));
    apps.write("[Added Associations]\ntext/html=firefox.desktop;\n\n[Default Applications]\n"
               "x-scheme-handler/corvane=other.desktop;\n");
    apps.close();
    // install() is meant to be repeated, so a second call must work on files that exist already.
    QVERIFY(handler.install());
    QVERIFY(apps.open(QIODevice::ReadOnly));
    QVERIFY(apps.readAll().contains("x-scheme-handler/corvane=other.desktop;\n"));
    apps.close();
    QVERIFY(apps.open(QIODevice::WriteOnly));
    // Here the group exists without a line for our scheme, and another group follows it.
    apps.write("[Default Applications]\ntext/html=firefox.desktop;\n\n[Added Associations]\nimage/png=eog.desktop;\n");
    apps.close();
    QVERIFY(handler.install());
    QVERIFY(apps.open(QIODevice::ReadOnly));
    // The new line goes to the end of its own group, before the blank line. Added at the end of
    // the file it would fall under Added Associations and would not make the entry the default.
    QCOMPARE(apps.readAll(),
        QByteArray(
            "[Default Applications]\ntext/html=firefox.desktop;\nx-scheme-handler/corvane=corvane-url.desktop;\n\n"
            "[Added Associations]\nimage/png=eog.desktop;\n"));
}

QTEST_GUILESS_MAIN(TstOnboarding)
#include "tst_onboarding.moc"
