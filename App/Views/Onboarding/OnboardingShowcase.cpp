/*
 * Plays a scripted demo: a row of source chips, a feed and a card in one clipped area, and a line
 * naming the current step. ShowcaseTimeline holds the script and its state; this widget runs it
 * when shown and stops it when hidden. Each change signal reaches follow(), which steers four
 * animations, and each of these writes one number that painting reads back as an opacity or
 * offset. Story, stage and texts come straight from the timeline at paint time.
 */
#include "Views/Onboarding/OnboardingShowcase.h"

#include "Core/DetachedTask.h"
#include "Views/Onboarding/OnboardingTexts.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"

#include <QEasingCurve>
#include <QPainter>
#include <QTextLayout>

namespace corvane {

namespace {

constexpr qreal gap = 18;
constexpr qreal chipHeight = 23;
constexpr qreal stepperHeight = 16;

QColor white(qreal alpha)
{
    QColor color(Qt::white);
    color.setAlphaF(float(alpha));
    return color;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QFont mono(qreal size, QFont::Weight weight)
{
    QFont font = systemFont(size, weight);
    font.setFamilies({ QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace") });
    font.setStyleHint(QFont::Monospace);
    return font;
}

QEasingCurve curve(ShowcaseTimeline::Motion motion)
{
    switch (motion) {
    case ShowcaseTimeline::Motion::easeOut:
        return QEasingCurve::OutCubic;
    case ShowcaseTimeline::Motion::easeIn:
        return QEasingCurve::InCubic;
    case ShowcaseTimeline::Motion::linear:
        return QEasingCurve::Linear;
    case ShowcaseTimeline::Motion::spring:
        // A critically damped spring settles without overshoot, much as this curve does.
        return QEasingCurve::OutQuart;
    case ShowcaseTimeline::Motion::standard:
    case ShowcaseTimeline::Motion::none:
        break;
    }
    return QEasingCurve::InOutQuad;
}

// The height `text` takes wrapped to `width`.
qreal wrappedHeight(const QString& text, const QFont& font, qreal width)
{
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap, text).height();
}

} // namespace

OnboardingShowcase::OnboardingShowcase(
    std::shared_ptr<Sleeper> sleeper, std::function<bool()> reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_timeline(std::move(sleeper))
    , m_readReduceMotion(std::move(reduceMotion))
{
    // Ties one animation to one member: each tick writes the number through the pointer and asks
    // for a repaint. Ticks of several animations close together cost one paint, as update() merges
    // requests.
    const auto motion = [this](qreal* value) {
        auto* animation = new QVariantAnimation(this);
        connect(animation, &QVariantAnimation::valueChanged, this, [this, value](const QVariant& v) {
            *value = v.toReal();
            update();
        });
        return Motion{ animation, value };
    };
    m_feedMotion = motion(&m_feedOpacity);
    m_shiftMotion = motion(&m_feedShift);
    m_cardMotion = motion(&m_cardShown);
    m_resultsMotion = motion(&m_resultsShown);
    connect(&m_timeline, &ShowcaseTimeline::changed, this, &OnboardingShowcase::follow);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Adds up the same parts and gaps that paintEvent() lays out from top to bottom: 23 + 18 +
// stageHeight + 18 + 16. Change both together.
QSize OnboardingShowcase::sizeHint() const
{
    return QSize(356, int(chipHeight + gap + stageHeight + gap + stepperHeight));
}

void OnboardingShowcase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Read as each run starts: a change of the wish shows the next time the view comes on screen.
    m_reduceMotion = m_readReduceMotion();
    // m_reduceMotion has to be set before this, as the run takes it and paintStepper() reads it
    // too.
    runDetached(m_timeline.run(m_reduceMotion), "The showcase");
}

// Stops the script while the widget is off screen; the next showEvent() starts a new run.
void OnboardingShowcase::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timeline.stop();
}

void OnboardingShowcase::move(Motion& motion, qreal target, ShowcaseTimeline::Change change)
{
    // qFuzzyCompare does not work against 0, a common target here, so both sides are raised by 1.
    // A running animation does not count as settled: it may just be passing the target on its way
    // elsewhere.
    if (qFuzzyCompare(1 + *motion.value, 1 + target) && motion.animation->state() != QAbstractAnimation::Running)
        return;
    // Stopped first, or the old animation's next tick would overwrite the value set below.
    motion.animation->stop();
    if (change.motion == ShowcaseTimeline::Motion::none || change.duration.count() == 0) {
        *motion.value = target;
        return;
    }
    // Starts from the number now on screen, so a turn halfway does not jump: a card at 0.4 told to
    // hide goes from 0.4 to 0.
    motion.animation->setStartValue(*motion.value);
    motion.animation->setEndValue(target);
    motion.animation->setDuration(int(change.duration.count()));
    motion.animation->setEasingCurve(curve(change.motion));
    motion.animation->start();
}

// Turns the timeline's state into targets of 0 or 1, or an offset for the feed. The last update()
// is needed even when nothing moves: move() may set a value without a repaint, and chips, reply
// text and step label are drawn straight from the timeline.
void OnboardingShowcase::follow(ShowcaseTimeline::Change change)
{
    move(m_feedMotion, m_timeline.feedVisible() ? 1 : 0, change);
    move(m_shiftMotion, m_timeline.feedOffset(), change);
    move(m_cardMotion, m_timeline.cardVisible() ? 1 : 0, change);
    move(m_resultsMotion, m_timeline.stage() >= 4 ? 1 : 0, change);
    update();
}

// Jumps to the end of all four motions. The targets must stay the same as in follow(), or the
// picture would differ from the one the animations reach.
void OnboardingShowcase::finishMotion()
{
    for (Motion* motion : { &m_feedMotion, &m_shiftMotion, &m_cardMotion, &m_resultsMotion })
        motion->animation->stop();
    m_feedOpacity = m_timeline.feedVisible() ? 1 : 0;
    m_feedShift = m_timeline.feedOffset();
    m_cardShown = m_timeline.cardVisible() ? 1 : 0;
    m_resultsShown = m_timeline.stage() >= 4 ? 1 : 0;
    update();
}

void OnboardingShowcase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    qreal top = paintChips(painter, 0) + gap;
    const QRectF area(0, top, width(), stageHeight);
    painter.save();
    // Keeps shifted feed rows and a tall card from running over the chips and the stepper; the
    // restore() lifts the clip before the stepper is drawn.
    painter.setClipRect(area);
    paintFeed(painter, area);
    paintCard(painter, area);
    painter.restore();
    paintStepper(painter, area.bottom() + gap);
}

// Returns the bottom of the row. A name 40 points wide gets a chip of 56, and the next chip starts
// at 62.
qreal OnboardingShowcase::paintChips(QPainter& painter, qreal top)
{
    const QFont font = systemFont(11.5, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    qreal x = 0;
    for (const QString& source : ShowcaseTimeline::sources()) {
        const bool lit = source == m_timeline.story().source && m_timeline.stage() > 0;
        const QRectF chip(x, top, metrics.horizontalAdvance(source) + 16, chipHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(lit ? ink() : white(0.08));
        painter.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter.setPen(lit ? paper() : white(0.75));
        painter.drawText(chip, Qt::AlignCenter, source);
        x = chip.right() + 6;
    }
    return top + chipHeight;
}

void OnboardingShowcase::paintFeed(QPainter& painter, const QRectF& area)
{
    if (m_feedOpacity <= 0)
        return;
    painter.save();
    painter.setOpacity(m_feedOpacity);
    const QFont font = systemFont(12.5);
    const qreal rowHeight = QFontMetricsF(font).height();
    painter.setFont(font);
    // The shift moves all rows together; a negative one carries the first rows up and out of the
    // clip.
    qreal y = area.top() + m_feedShift;
    for (int row = 0; row < ShowcaseTimeline::feedRows; ++row) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.25));
        painter.drawEllipse(QRectF(area.left(), y + rowHeight / 2 - 2.5, 5, 5));
        painter.setPen(white(0.5));
        painter.drawText(QRectF(area.left() + 13, y, area.width() - 13, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
            m_timeline.feedRow(row));
        y += rowHeight + 8;
    }
    painter.restore();
}

// Measures first and draws second, because the card's background goes under the text and its
// height depends on the stage. From stage 2 the reply box is added, from 3 the approval line, from
// 4 the posted label and the results.
void OnboardingShowcase::paintCard(QPainter& painter, const QRectF& area)
{
    if (m_cardShown <= 0)
        return;
    const ShowcaseTimeline::Story& story = m_timeline.story();
    const int stage = m_timeline.stage();
    const qreal padding = 14;
    const qreal inner = area.width() - 2 * padding;
    const QFont badgeFont = systemFont(11, QFont::Bold);
    const QFont whereFont = systemFont(11.5);
    const QFont fitFont = mono(11, QFont::DemiBold);
    const QFont postFont = systemFont(13.5, QFont::Medium);
    const QFont captionFont = systemFont(10.5, QFont::DemiBold);
    const QFont replyFont = systemFont(12.5);
    const QFont resultFont = systemFont(12, QFont::DemiBold);
    const QFont numbersFont = mono(11.5, QFont::DemiBold);
    const QString post = u'“' + story.post + u'”';
    const QString reply = m_timeline.shownReply();

    const qreal headerHeight = QFontMetricsF(badgeFont).height() + 4;
    const qreal postHeight = wrappedHeight(post, postFont, inner);
    const qreal replyWidth = inner - 20;
    // Measured from the whole reply with its cursor mark, not from shownReply(), so the box keeps
    // its height while the shown text changes.
    const qreal replyBox = stage >= 2
        ? 10 + QFontMetricsF(captionFont).height() + 4 + wrappedHeight(story.reply + u'▍', replyFont, replyWidth) + 10
        : 0;
    const qreal resultLine = QFontMetricsF(resultFont).height() + 2;
    const QString label = stage < 4 ? OnboardingTexts::youApproved() : OnboardingTexts::postedFromBrowser();
    const QString results = OnboardingTexts::results(story.visits, story.signups);
    // The results sit at the end of the line when both fit, else on a line of their own.
    const bool resultsBelow = stage >= 4
        && 20 + QFontMetricsF(resultFont).horizontalAdvance(label) + 8
                + QFontMetricsF(numbersFont).horizontalAdvance(results)
            > inner;
    // With the 328 points inside a 356-point card, a label of 180 and results of 130 need 20 + 180
    // + 8 + 130 = 338, so the results take a second line.
    const qreal resultHeight = stage >= 3 ? resultLine * (resultsBelow ? 2 : 1) : 0;
    // A header of 18 and a post of 32 give 14 + 18 + 10 + 32 + 14 = 88; a reply box of 60 makes it
    // 158. The steps of y below must match what is added here.
    qreal height = padding + headerHeight + 10 + postHeight + padding;
    if (stage >= 2)
        height += 10 + replyBox;
    if (stage >= 3)
        height += 10 + resultHeight;

    painter.save();
    painter.setOpacity(m_cardShown);
    // The card rises into place as it fades in: 8 points low at 0.5, none at 1.
    painter.translate(0, 16 * (1 - m_cardShown));
    const QRectF card(area.left(), area.top(), area.width(), height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(26, 26, 24));
    painter.drawPath(continuousRoundedRect(card, 12));
    painter.setPen(QPen(withAlpha(ink(), 0.35), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 11.5));

    qreal y = card.top() + padding;
    const qreal left = card.left() + padding;
    // Header: the site's badge, where it was found, and the fit.
    painter.setFont(badgeFont);
    const QRectF badge(left, y, QFontMetricsF(badgeFont).horizontalAdvance(story.source) + 12, headerHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink());
    painter.drawPath(continuousRoundedRect(badge, 4));
    painter.setPen(paper());
    painter.drawText(badge, Qt::AlignCenter, story.source);
    painter.setFont(whereFont);
    painter.setPen(white(0.6));
    painter.drawText(QRectF(badge.right() + 6, y, inner, headerHeight), Qt::AlignLeft | Qt::AlignVCenter, story.where);
    painter.setFont(fitFont);
    painter.setPen(ink());
    painter.drawText(QRectF(left, y, inner, headerHeight), Qt::AlignRight | Qt::AlignVCenter, OnboardingTexts::fit());
    y += headerHeight + 10;

    painter.setFont(postFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left, y, inner, postHeight + 2), Qt::TextWordWrap, post);
    y += postHeight;

    if (stage >= 2) {
        y += 10;
        const QRectF box(left, y, inner, replyBox);
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.06));
        painter.drawPath(continuousRoundedRect(box, 8));
        painter.setFont(captionFont);
        painter.setPen(white(0.5));
        const qreal captionHeight = QFontMetricsF(captionFont).height();
        painter.drawText(QRectF(left + 10, y + 10, replyWidth, captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
            OnboardingTexts::replyCaption());
        painter.setFont(replyFont);
        painter.setPen(white(0.88));
        painter.drawText(QRectF(left + 10, y + 10 + captionHeight + 4, replyWidth, replyBox), Qt::TextWordWrap, reply);
        y += replyBox;
    }
    if (stage >= 3) {
        y += 10;
        const QString symbol = stage < 4 ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("paperplane.fill");
        painter.drawPixmap(QRectF(left, y + resultLine / 2 - 7, 14, 14),
            Icons::pixmap(symbol, ink(), QSize(14, 14), devicePixelRatioF()), QRectF());
        painter.setFont(resultFont);
        painter.setPen(ink());
        painter.drawText(QRectF(left + 20, y, inner - 20, resultLine), Qt::AlignLeft | Qt::AlignVCenter, label);
        if (m_resultsShown > 0) {
            // setOpacity() replaces the old value, so the card's own opacity is multiplied in: a
            // card at 0.5 with results at 0.5 draws them at 0.25.
            painter.setOpacity(m_cardShown * m_resultsShown);
            painter.setFont(numbersFont);
            painter.setPen(Qt::white);
            // On a line of their own the results start under the label; on the shared line they
            // take the full width and align right.
            const QRectF line(resultsBelow ? left + 20 : left, resultsBelow ? y + resultLine : y,
                resultsBelow ? inner - 20 : inner, resultLine);
            painter.drawText(line, (resultsBelow ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, results);
        }
    }
    painter.restore();
}

void OnboardingShowcase::paintStepper(QPainter& painter, qreal top)
{
    const int stage = m_timeline.stage();
    painter.setPen(Qt::NoPen);
    // Dimmed only while waiting at stage 0; with reduced motion the dot stays at full strength
    // there too.
    painter.setBrush(withAlpha(ink(), stage == 0 && !m_reduceMotion ? 0.4 : 1));
    painter.drawEllipse(QRectF(0, top + stepperHeight / 2 - 3.5, 7, 7));
    painter.setFont(mono(11.5, QFont::Medium));
    painter.setPen(white(0.7));
    painter.drawText(QRectF(15, top, width() - 15, stepperHeight), Qt::AlignLeft | Qt::AlignVCenter,
        ShowcaseTimeline::stepLabel(stage));
    painter.setFont(systemFont(10.5));
    painter.setPen(white(0.35));
    painter.drawText(
        QRectF(0, top, width(), stepperHeight), Qt::AlignRight | Qt::AlignVCenter, OnboardingTexts::example());
}

} // namespace corvane
