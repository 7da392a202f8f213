/*
 * Steps a demo scene through five stages by changing plain fields on a timer, and announces the
 * changes with a signal that says how the view should move. run() repeats playScene() until its
 * token is cancelled; playScene() sets fields, calls apply() and waits in pause(), while the
 * accessors derive the visible text from the scene, stage and typed count. stop() only cancels the
 * token, so the scene still passes through its remaining states, without waiting, before run()
 * clears its running mark. The coroutines can outlive the object, so after a wait they check a
 * StillCurrent guard before touching a field.
 */
#include "Model/ShowcaseTimeline.h"

#include "Core/Characters.h"
#include "Core/DetachedTask.h"
#include "Core/Sleeper.h"
#include "Model/StillCurrent.h"

namespace corvane {

namespace {

using std::chrono::milliseconds;
using Motion = ShowcaseTimeline::Motion;

// Three characters appear per 28 ms tick: a reply of 90 characters takes 31 ticks, counting the
// one at 0, or 868 ms.
constexpr milliseconds typingTick{ 28 };
constexpr int charactersPerTick = 3;

} // namespace

// story() picks from this list by the scene number modulo 4, so the array's size and that divisor
// have to change together.
const std::array<ShowcaseTimeline::Story, 4>& ShowcaseTimeline::stories()
{
    static const std::array<Story, 4> list{ {
        { QStringLiteral("Reddit"), QStringLiteral("r/SaaS"),
            QStringLiteral("Shipped my app 2 weeks ago, 0 users. Where do people actually find early customers?"),
            QStringLiteral("Same spot I was in. What worked: stop announcing, answer people already asking for what "
                           "you do…"),
            14, 2 },
        { QStringLiteral("X"), QStringLiteral("@sample_maker"),
            QStringLiteral("Anyone know a tool that finds people asking for your product?"),
            QStringLiteral("There is: save searches for the exact problem, reply to the fresh ones each morning. I "
                           "built one…"),
            22, 3 },
        { QStringLiteral("Google Maps"), QStringLiteral("Café in Ottawa · 4.6★"),
            QStringLiteral("120 reviews mention long pickup lines. No online ordering yet."),
            QStringLiteral("Hi Petra, saw your reviews mention the lunch rush line. We help cafés take orders ahead, "
                           "two minutes to set up…"),
            6, 1 },
        { QStringLiteral("Instagram"), QStringLiteral("@founder.daily"),
            QStringLiteral("Is there an app that finds people who need what I built?"),
            QStringLiteral("Yes, that's exactly the gap I hit too. I search for the problem, not the product, then "
                           "reply with something useful first…"),
            11, 2 },
    } };
    return list;
}

const std::array<QString, 8>& ShowcaseTimeline::feed()
{
    static const std::array<QString, 8> list{ QStringLiteral("Looking for a tool that tracks churn"),
        QStringLiteral("How do I get my first 10 users?"), QStringLiteral("Best way to find beta testers?"),
        QStringLiteral("Any alternative to cold email?"), QStringLiteral("Where do indie hackers hang out?"),
        QStringLiteral("Need feedback on my landing page"),
        QStringLiteral("How did you get your first paying customer?"),
        QStringLiteral("Tool to find people asking about my niche?") };
    return list;
}

const std::array<QString, 4>& ShowcaseTimeline::sources()
{
    static const std::array<QString, 4> list{ QStringLiteral("Reddit"), QStringLiteral("X"),
        QStringLiteral("Google Maps"), QStringLiteral("Instagram") };
    return list;
}

QString ShowcaseTimeline::stepLabel(int stage)
{
    static const std::array<QString, 5> labels{ QStringLiteral("Listening"), QStringLiteral("Found someone asking"),
        QStringLiteral("Drafted in your voice"), QStringLiteral("You approve"), QStringLiteral("Posted · results") };
    // A stage out of range is clamped rather than read past the array: -1 gives "Listening", 9
    // gives "Posted · results".
    return labels[size_t(qBound(0, stage, 4))];
}

ShowcaseTimeline::ShowcaseTimeline(std::shared_ptr<Sleeper> sleeper, QObject* parent)
    : QObject(parent)
    , m_sleeper(std::move(sleeper))
{
}

// A loop still suspended in a pause finds the timeline gone when it wakes, and ends there.
ShowcaseTimeline::~ShowcaseTimeline() = default;

QString ShowcaseTimeline::feedRow(int row) const
{
    // Each scene starts three entries further on, so scene 1 begins with entry 3. With ten rows
    // over eight entries, rows 8 and 9 repeat rows 0 and 1.
    return feed()[size_t((row + 3 * m_scene) % 8)];
}

QString ShowcaseTimeline::shownReply() const
{
    QString text = firstCharacters(story().reply, m_typed);
    // The cursor stays through the pause after the last character, because the stage is still 2
    // then; stage 3 drops it.
    if (m_stage == 2)
        text += u'▍';
    return text;
}

void ShowcaseTimeline::stop()
{
    // There is no token before the first animated run, and stopping then does nothing.
    if (m_stop)
        m_stop->cancel();
}

void ShowcaseTimeline::apply(Change change)
{
    Q_EMIT changed(change);
}

QCoro::Task<void> ShowcaseTimeline::pause(milliseconds wait)
{
    // A stopped loop skips its remaining pauses and finishes the scene at once.
    if (!m_stop || m_stop->isCancelled())
        co_return;
    // A cancelled sleep ends in CancelledError. It is swallowed here so that the scene goes on to
    // its last state instead of breaking off halfway.
    try {
        co_await m_sleeper->sleep(wait, m_stop.get());
    } catch (const CancelledError&) {
    }
}

QCoro::Task<void> ShowcaseTimeline::run(bool reduceMotion)
{
    if (m_running) {
        // Shown again before the stopped loop has wound down: it starts over once it has.
        if (m_stop->isCancelled())
            m_restart = true;
        co_return;
    }
    // The still frame uses neither the token nor the running mark, so a later animated run can
    // start normally.
    if (reduceMotion) {
        m_stage = 4;
        m_typed = int(characterCount(story().reply));
        m_feedVisible = false;
        m_cardVisible = true;
        apply({});
        Q_EMIT finished();
        co_return;
    }
    // Set before the first wait, so that a second call arriving meanwhile returns above instead of
    // starting a second loop.
    m_running = true;
    m_stop = std::make_unique<CancellationToken>();
    const StillCurrent still = StillCurrent(this);
    auto token = m_stop.get();
    while (!token->isCancelled()) {
        co_await playScene();
        // Has to come before the loop condition, which reads a token that the timeline owns.
        if (!still)
            co_return;
    }
    // Cleared before the signal, so that a slot may start a new run, and before the restart, which
    // would otherwise return at once.
    m_running = false;
    Q_EMIT finished();
    if (std::exchange(m_restart, false))
        runDetached(run(false), "The showcase");
}

QCoro::Task<void> ShowcaseTimeline::playScene()
{
    // Apart from the typing, the waits of one scene add up to 8950 ms.
    const StillCurrent still = StillCurrent(this);
    m_stage = 0;
    m_typed = 0;
    m_feedOffset = 0;
    apply({});
    m_feedVisible = true;
    apply({ Motion::easeOut, milliseconds(300) });
    m_feedOffset = feedTravel;
    apply({ Motion::linear, milliseconds(2200) });
    co_await pause(milliseconds(2300));
    if (!still)
        co_return;
    m_feedVisible = false;
    m_stage = 1;
    apply({ Motion::easeIn, milliseconds(250) });
    co_await pause(milliseconds(300));
    if (!still)
        co_return;
    m_cardVisible = true;
    apply({ Motion::spring, milliseconds(450) });
    co_await pause(milliseconds(1400));
    if (!still)
        co_return;
    m_stage = 2;
    apply({ Motion::standard, milliseconds(350) });
    const int length = int(characterCount(story().reply));
    // The steps can miss the end: for 91 characters the last one is 90, and the assignment after
    // the loop shows the full reply.
    for (int k = 0; k <= length; k += charactersPerTick) {
        m_typed = k;
        apply({});
        co_await pause(typingTick);
        if (!still)
            co_return;
    }
    m_typed = length;
    apply({});
    co_await pause(milliseconds(900));
    if (!still)
        co_return;
    m_stage = 3;
    apply({ Motion::spring, milliseconds(400) });
    co_await pause(milliseconds(1100));
    if (!still)
        co_return;
    m_stage = 4;
    apply({ Motion::easeOut, milliseconds(400) });
    co_await pause(milliseconds(2600));
    if (!still)
        co_return;
    m_cardVisible = false;
    apply({ Motion::easeIn, milliseconds(300) });
    co_await pause(milliseconds(350));
    if (!still)
        co_return;
    // Advanced only once the card is hidden, so the next story does not replace this one in view.
    // The counter keeps growing: scene 4 shows story 0 again, while the feed's starting entry
    // repeats after eight scenes.
    ++m_scene;
    apply({});
}

} // namespace corvane
