/*
 * Builds a small floating panel around the video: a header, the player view, speed buttons and a
 * list of lessons, all refreshed by follow() when the player or the navigation state changes. Two
 * animations drive it, one for coming and going and one for folding; each step changes a single
 * number and then makes the parent place the dock again. Whether it is folded is kept in the
 * navigation state and changed through a controller, while the dock remembers only which state it
 * last showed. Lesson rows keep an index and read the player when painted.
 */
#include "Views/Tutorial/TutorialDock.h"

#include "Core/Telemetry.h"
#include "Model/AppServices.h"
#include "Model/FounderController.h"
#include "Model/NavigationState.h"
#include "Model/SettingsController.h"
#include "Platform/ReduceMotion.h"
#include "Platform/TutorialPlayer.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Tutorial/PlayerView.h"
#include "Views/Tutorial/TutorialTexts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/SymbolView.h"
#include "Views/Widgets/TintedIcon.h"

#include <QButtonGroup>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>

namespace corvane {

namespace {

QToolButton* iconButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(14, 14));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Six significant digits hide the float's rounding: 1.1f prints as "1.1×" and 1 as "1×".
QString speedTitle(float speed)
{
    return QString::number(double(speed)) + QStringLiteral("×");
}

// The spring the dock moves with: a quarter of a second to answer, damped to a slight overshoot.
constexpr double springResponse = 0.25;
// Must stay below 1: spring() takes the root of 1 minus its square and divides by the result. At
// 0.85 the overshoot is about 0.6 % of the way.
constexpr double springDamping = 0.85;

} // namespace

// The dock's shadow, drawn with the dock itself at the opacity of its way in: the one effect a
// widget can have does both.
class FadingShadow : public QGraphicsDropShadowEffect {
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

    void setOpacity(qreal opacity)
    {
        // Adding 1 to both sides makes the fuzzy comparison work near zero, where it would
        // otherwise fail. Equal values cause no repaint.
        if (qFuzzyCompare(1 + m_opacity, 1 + opacity))
            return;
        m_opacity = opacity;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        // The spring can swing slightly past its end, so a leaving dock may get a value below 0
        // and an arriving one a value above 1; both are cut off here.
        if (m_opacity <= 0)
            return;
        painter->save();
        // Multiplies with the opacity already set, so fading from outside still counts.
        painter->setOpacity(painter->opacity() * qMin(m_opacity, 1.0));
        QGraphicsDropShadowEffect::draw(painter);
        painter->restore();
    }

private:
    qreal m_opacity = 1;
};

// The index must be valid in the player's lesson list now and at every later paint, which is why
// the dock replaces all rows when the lessons change.
LessonRow::LessonRow(TutorialPlayer& player, qsizetype index, QWidget* parent)
    : QAbstractButton(parent)
    , m_player(player)
    , m_index(index)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(m_player.lessons()[index].title);
}

bool LessonRow::current() const
{
    // With no current lesson the optional is empty and equals no index, so no row is marked.
    return m_player.currentLesson() == m_index;
}

bool LessonRow::watched() const
{
    // Watched lessons are recorded by title, not by index.
    return m_player.done().contains(m_player.lessons()[m_index].title);
}

QString LessonRow::symbol() const
{
    // Watched wins over current: a lesson played again keeps its check mark, and only the wash and
    // the bolder title show that it is running.
    if (watched())
        return QStringLiteral("checkmark.circle.fill");
    return current() ? QStringLiteral("play.circle.fill") : QStringLiteral("circle");
}

// Drops the fraction and lets minutes run past 59: 125.9 gives "2:05" and 3725 gives "62:05". NaN
// is caught first, since converting it to an integer is undefined, and gives "0:00".
QString LessonRow::startText(double seconds)
{
    // A start outside any real video's length is shown as its nearest end.
    const qint64 whole = std::isfinite(seconds) ? qint64(qBound(0.0, std::trunc(seconds), 359999.0)) : 0;
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

QSize LessonRow::sizeHint() const
{
    // The 10 extra pixels are the 5 above and 5 below that paintEvent() leaves free.
    return QSize(TutorialDock::dockWidth, int(std::ceil(QFontMetricsF(systemFont(12)).height())) + 10);
}

void LessonRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool isCurrent = current();
    if (isCurrent) {
        QColor wash = Brand::accent();
        wash.setAlphaF(0.1f);
        painter.fillRect(rect(), wash);
    }
    const QRectF inner = QRectF(rect()).adjusted(12, 5, -12, -5);
    const QColor iconColor = watched() || isCurrent ? Brand::accent() : Tints::secondary();
    painter.drawPixmap(QRectF(inner.left(), inner.center().y() - 7, 14, 14),
        Icons::pixmap(symbol(), iconColor, QSize(14, 14), devicePixelRatioF()), QRectF());
    QFont time = systemFont(11);
    // Digits of equal width keep the times of all rows aligned.
    time.setFamilies({ QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace") });
    const QString start = startText(m_player.lessons()[m_index].start);
    // The start time is measured first because the title gets only what remains.
    const qreal timeWidth = QFontMetricsF(time).horizontalAdvance(start);
    painter.setFont(time);
    painter.setPen(Tints::tertiary());
    painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, start);
    const QFont titleFont = systemFont(12, isCurrent ? QFont::DemiBold : QFont::Normal);
    painter.setFont(titleFont);
    painter.setPen(isCurrent ? Tints::text() : Tints::secondary());
    // 22 is the icon's 14 plus a gap of 8, and another 8 keeps the title off the time. With 300
    // inside and a time 30 wide, the title gets 240 and is cut with an ellipsis beyond that.
    const QRectF titleArea(inner.left() + 22, inner.top(), inner.width() - 22 - timeWidth - 8, inner.height());
    const QString title = QString::number(m_index + 1) + QStringLiteral(". ") + text();
    painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, titleArea.width()));
}

TutorialDock::TutorialDock(const NavigationState& navigation, SettingsController& settingsController,
    const AppServices& services, FounderController& founderController, TutorialPlayer& player, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_settingsController(settingsController)
    , m_services(services)
    , m_founderController(founderController)
    , m_player(player)
{
    setObjectName(QStringLiteral("tutorialDock"));
    setFixedWidth(dockWidth);
    // The area outside the rounded shape that paintEvent() draws has to stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    m_shadow = new FadingShadow(this);
    m_shadow->setColor(QColor(0, 0, 0, 89));
    m_shadow->setBlurRadius(36);
    m_shadow->setOffset(0, 8);
    setGraphicsEffect(m_shadow);

    // The content keeps its own height; while a fold runs, the dock shows as much of it as it is
    // tall, from the top.
    m_frame = new QWidget(this);
    auto* column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(m_frame);
    m_header->setObjectName(QStringLiteral("dockHeader"));
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 10, 12, 10);
    header->setSpacing(8);
    header->addWidget(new SymbolView(QStringLiteral("play.rectangle.fill"), 16, &Brand::accent, m_header));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(
        new TextLabel(TutorialTexts::gettingStarted(), systemFont(12.5, QFont::DemiBold), Tints::text, m_header));
    m_progress = new TextLabel(QString(), systemFont(11), Tints::secondary, m_header);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setElide(Qt::ElideRight);
    titles->addWidget(m_progress);
    header->addLayout(titles, 1);
    header->addSpacing(4);
    m_fold = iconButton(QStringLiteral("fold"), m_header);
    m_big = iconButton(QStringLiteral("watchBig"), m_header);
    m_big->setToolTip(TutorialTexts::watchBig());
    m_close = iconButton(QStringLiteral("closeDock"), m_header);
    m_close->setToolTip(TutorialTexts::closeDock());
    header->addWidget(m_fold);
    header->addWidget(m_big);
    header->addWidget(m_close);
    column->addWidget(m_header);
    // collapsed() is read again after the change, so the video pauses only if the dock really is
    // folded now. Unfolding doesn't start it again.
    connect(m_fold, &QAbstractButton::clicked, this, [this] {
        setCollapsed(!collapsed());
        if (collapsed())
            m_player.pause();
    });
    // Pauses first, so the video isn't running on when the large view opens.
    connect(m_big, &QAbstractButton::clicked, this, [this] {
        m_player.pause();
        m_settingsController.openTutorial();
    });
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        m_player.pause();
        m_founderController.closeTutorialDock();
    });

    m_body = new QWidget(m_frame);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The video's own holder, so that it comes back to this place from full screen.
    auto* holder = new QWidget(m_body);
    auto* videoRow = new QHBoxLayout(holder);
    videoRow->setContentsMargins(10, 0, 10, 0);
    m_video = new PlayerView(m_player, 8, holder);
    // The 20 are the row's two side margins of 10; the height keeps 16:9.
    m_video->setFixedSize(dockWidth - 20, (dockWidth - 20) * 9 / 16);
    videoRow->addWidget(m_video);
    body->addWidget(holder);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(12, 8, 12, 0);
    controls->setSpacing(10);
    m_play = new PrimaryButton(QStringLiteral("play.fill"), TutorialTexts::play(), m_body);
    m_play->setObjectName(QStringLiteral("play"));
    connect(m_play, &QAbstractButton::clicked, this, [this] { m_player.toggle(); });
    controls->addWidget(m_play);
    controls->addStretch();
    auto* speedBox = new QWidget(m_body);
    speedBox->setObjectName(QStringLiteral("speed"));
    speedBox->setAccessibleName(TutorialTexts::speed());
    speedBox->setFixedWidth(170);
    auto* speedRow = new QHBoxLayout(speedBox);
    speedRow->setContentsMargins(0, 0, 0, 0);
    speedRow->setSpacing(0);
    m_speeds = new QButtonGroup(this);
    m_speeds->setExclusive(true);
    for (size_t i = 0; i < speeds.size(); ++i) {
        auto* segment = new QToolButton(speedBox);
        segment->setText(speedTitle(speeds[i]));
        segment->setCheckable(true);
        segment->setFont(systemFont(11));
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The button's id is its index in `speeds`, which the click handler and follow() both use
        // to get from one to the other.
        m_speeds->addButton(segment, int(i));
        speedRow->addWidget(segment);
    }
    // Sent for clicks only. follow() checks a button from code, which therefore doesn't set the
    // speed a second time.
    connect(m_speeds, &QButtonGroup::idClicked, this, [this](int id) { m_player.setSpeed(speeds[size_t(id)]); });
    controls->addWidget(speedBox);
    body->addLayout(controls);

    auto* lessons = new QWidget(m_body);
    m_lessons = new QVBoxLayout(lessons);
    m_lessons->setContentsMargins(0, 6, 0, 6);
    m_lessons->setSpacing(0);
    body->addWidget(lessons);
    column->addWidget(m_body);

    for (auto signal : { &TutorialPlayer::nowChanged, &TutorialPlayer::playingChanged, &TutorialPlayer::speedChanged,
             &TutorialPlayer::doneChanged })
        connect(&m_player, signal, this, &TutorialDock::follow);
    // Rows first: the old ones may hold indexes that no longer exist.
    connect(&m_player, &TutorialPlayer::lessonsChanged, this, [this] {
        rebuildRows();
        follow();
    });
    // A change made elsewhere (the Help menu's opening) shows at once.
    connect(&m_navigation, &NavigationState::tutorialDockCollapsedChanged, this, &TutorialDock::follow);
    const auto motion = [this] {
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(motionMs);
        QEasingCurve curve;
        curve.setCustomType(&TutorialDock::spring);
        animation->setEasingCurve(curve);
        return animation;
    };
    m_arrivalMotion = motion();
    connect(m_arrivalMotion, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setArrival(value.toReal()); });
    // Sent only when the animation runs to its end, not when it is stopped, so turning round
    // halfway doesn't hide the dock. The base class is called directly because the dock's own
    // setVisible() would treat this as a new request.
    connect(m_arrivalMotion, &QAbstractAnimation::finished, this, [this] {
        if (!m_leaving)
            return;
        m_leaving = false;
        QWidget::setVisible(false);
    });
    m_foldMotion = motion();
    connect(m_foldMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // A value that comes when no fold is under way is ignored; otherwise it would fix the
        // height and hide later changes of the content.
        if (m_foldHeight) {
            m_foldHeight = value.toInt();
            replace(true);
        }
    });
    connect(m_foldMotion, &QAbstractAnimation::finished, this, [this] {
        // From here sizeHint() answers with the natural height again. The body is hidden before
        // the dock is placed, so that height is already the folded one.
        m_foldHeight.reset();
        m_body->setVisible(!m_shownFolded.value_or(false));
        replace(true);
    });

    // Must come last: follow() uses the header, the buttons, the rows and the fold animation.
    rebuildRows();
    follow();
}

// Step response of a damped spring, from 0 at the start to 1. The result peaks just above 1 after
// about 0.24 s, if the motion lasts that long, then settles.
qreal TutorialDock::spring(qreal progress)
{
    // The formula only comes near 1, so the end is set exactly and the animation lands on its end
    // value.
    if (progress >= 1)
        return 1;
    const double omega = 2 * std::numbers::pi / springResponse;
    const double decay = springDamping * omega;
    const double ringing = omega * std::sqrt(1 - springDamping * springDamping);
    const double t = progress * motionMs / 1000.0;
    return 1 - std::exp(-decay * t) * (std::cos(ringing * t) + decay / ringing * std::sin(ringing * t));
}

bool TutorialDock::stillMotion() const
{
    return reduceMotion(m_services);
}

// Replaces plain showing and hiding with a motion in and out. While the dock leaves, it is still
// visible to Qt and only m_leaving tells that it is on its way out.
void TutorialDock::setVisible(bool visible)
{
    QWidget* window = parentWidget();
    // Only inside a window on screen is there an edge to come from; otherwise, or with less motion
    // asked for, it is simply there or gone.
    if (!window || !window->isVisible() || stillMotion()) {
        // Ends any motion under way and restores full arrival, so the dock can't stay half faded.
        m_arrivalMotion->stop();
        m_leaving = false;
        setArrival(1);
        QWidget::setVisible(visible);
        return;
    }
    if (visible) {
        // Already there or still arriving: starting again would make it jump.
        if (!isHidden() && !m_leaving)
            return;
        // A dock called back while leaving turns round where it is: at 0.4 it goes from 0.4 to 1,
        // not from 0.
        const qreal from = isHidden() ? 0 : m_arrival;
        m_leaving = false;
        // Set before the widget is shown, or its first frame could appear at the opacity left from
        // last time.
        setArrival(from);
        QWidget::setVisible(true);
        m_arrivalMotion->stop();
        m_arrivalMotion->setStartValue(from);
        m_arrivalMotion->setEndValue(1.0);
        m_arrivalMotion->start();
        return;
    }
    if (isHidden() || m_leaving)
        return;
    // The hiding itself waits for the animation's end. It starts from the present arrival, so an
    // interrupted entrance goes back smoothly.
    m_leaving = true;
    m_arrivalMotion->stop();
    m_arrivalMotion->setStartValue(m_arrival);
    m_arrivalMotion->setEndValue(0.0);
    m_arrivalMotion->start();
}

// One number for the whole way in, 0 away and 1 in place. The parent is made to place the dock in
// the same step, so fading and position stay together.
void TutorialDock::setArrival(qreal arrival)
{
    m_arrival = arrival;
    m_shadow->setOpacity(arrival);
    replace(true);
}

// Called by follow() when the state differs from the one last shown. The first call, and a change
// with no motion, only set the body's visibility; follow() then updates the size.
void TutorialDock::showFold(bool folded)
{
    const bool first = !m_shownFolded.has_value();
    m_shownFolded = folded;
    // A fold reversed midway starts at the height reached so far, not at either end.
    const int from = m_foldHeight.value_or(height());
    m_foldMotion->stop();
    m_foldHeight.reset();
    if (first || !isVisible() || stillMotion()) {
        m_body->setVisible(!folded);
        return;
    }
    // Unfolding shows the lessons at once and uncovers them as the dock grows; folding hides them
    // once it has shrunk.
    m_body->setVisible(true);
    const int header = m_header->sizeHint().height();
    m_foldHeight = from;
    m_foldMotion->setStartValue(from);
    // With a header of 50 and a body of 400, folding runs from 450 to 50 and unfolding from 50 to
    // 450.
    m_foldMotion->setEndValue(folded ? header : header + m_body->sizeHint().height());
    m_foldMotion->start();
}

int TutorialDock::restingHeight() const
{
    // isHidden() looks at the body's own flag. isVisible() would be false whenever the dock is off
    // screen and would give an open dock the folded height.
    return m_header->sizeHint().height() + (m_body->isHidden() ? 0 : m_body->sizeHint().height());
}

void TutorialDock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Never shorter than the content, so a dock that is partly folded cuts the content off instead
    // of squeezing it.
    m_frame->setGeometry(0, 0, width(), qMax(height(), restingHeight()));
}

// Resizes the dock to its size hint, then has the parent lay it out. `now` suits animation steps,
// which must show at once; otherwise the placing waits for the event loop, as it must when
// follow() runs inside the constructor.
void TutorialDock::replace(bool now)
{
    adjustSize();
    updateGeometry();
    // Repeated here because no resize event comes when the dock's size stays the same.
    m_frame->setGeometry(0, 0, width(), qMax(height(), restingHeight()));
    QWidget* window = parentWidget();
    if (!window)
        return;
    const auto place = [window] {
        // Old and new size are equal: the event only makes the parent run its resize handling,
        // where it can place the dock.
        QResizeEvent event(window->size(), window->size());
        QCoreApplication::sendEvent(window, &event);
    };
    if (now)
        place();
    else
        QMetaObject::invokeMethod(window, place, Qt::QueuedConnection);
}

bool TutorialDock::collapsed() const
{
    return m_navigation.tutorialDockCollapsed();
}

void TutorialDock::setCollapsed(bool collapsed)
{
    // The change can also come back as a signal that runs follow(). The second run finds the state
    // already shown and starts no second fold.
    m_founderController.foldTutorialDock(collapsed);
    follow();
}

QString TutorialDock::progressLine() const
{
    // Between lessons there may be no current one; the title is then empty.
    const std::optional<qsizetype> current = m_player.currentLesson();
    return TutorialTexts::progress(
        m_player.doneCount(), int(m_player.lessons().size()), current ? m_player.lessons()[*current].title : QString());
}

void TutorialDock::rebuildRows()
{
    // Deleted widgets leave their layout by themselves, so only the list needs clearing.
    qDeleteAll(m_rows);
    m_rows.clear();
    for (qsizetype i = 0; i < m_player.lessons().size(); ++i) {
        auto* row = new LessonRow(m_player, i, m_lessons->parentWidget());
        row->setObjectName(QStringLiteral("lesson%1").arg(i + 1));
        // The start time is looked up at the click, not stored. The index still fits, because new
        // lessons bring new rows.
        connect(row, &QAbstractButton::clicked, this, [this, i] { m_player.playFrom(m_player.lessons()[i].start); });
        m_lessons->addWidget(row);
        m_rows.append(row);
    }
}

// The single refresh for the whole dock, safe to repeat since it starts a fold only on a real
// change.
void TutorialDock::follow()
{
    const bool folded = collapsed();
    m_progress->setText(progressLine());
    setTintedIcon(m_fold, folded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), Tints::secondary);
    m_fold->setToolTip(folded ? TutorialTexts::showLessons() : TutorialTexts::makeSmaller());
    setTintedIcon(m_big, QStringLiteral("arrow.up.left.and.arrow.down.right"), Tints::secondary);
    setTintedIcon(m_close, QStringLiteral("xmark"), Tints::secondary);
    // Before the first run the optional is empty and differs from both true and false, so the
    // body's visibility is set once in any case.
    if (m_shownFolded != folded)
        showFold(folded);
    const bool playing = m_player.playing();
    m_play->setText(playing ? TutorialTexts::pause() : TutorialTexts::play());
    m_play->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    // Compared loosely because these are floats. A speed outside the list leaves the checked
    // button as it was.
    for (size_t i = 0; i < speeds.size(); ++i)
        if (qFuzzyCompare(speeds[i], m_player.speed()))
            m_speeds->button(int(i))->setChecked(true);
    // Rows store no state of their own, so a repaint brings them up to date.
    for (LessonRow* row : std::as_const(m_rows))
        row->update();
    // The window places the dock by its size; a fold changes it.
    replace(false);
}

QSize TutorialDock::sizeHint() const
{
    // During a fold the animated height stands in for the natural one, and adjustSize() in
    // replace() picks it up.
    return QSize(dockWidth, m_foldHeight.value_or(restingHeight()));
}

void TutorialDock::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Counted at each show event. A dock called back while leaving was never hidden, so it isn't
    // counted twice.
    m_services.telemetry->capture(QStringLiteral("tutorial_dock_shown"));
}

void TutorialDock::mousePressEvent(QMouseEvent* event)
{
    // A click anywhere on the folded header opens the dock; on the open one it does nothing.
    if (m_header->geometry().contains(event->position().toPoint()) && collapsed())
        setCollapsed(false);
    // The header's buttons take their own presses, so a click on one doesn't also unfold the dock
    // here.
    QWidget::mousePressEvent(event);
}

void TutorialDock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::surface2());
    painter.drawPath(continuousRoundedRect(rect(), 12));
    painter.setPen(QPen(QColor(255, 255, 255, 20), 1));
    painter.setBrush(Qt::NoBrush);
    // The half pixel puts the one-pixel line fully inside the edge, where it stays sharp; the
    // radius shrinks by the same half to 11.5.
    painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5));
}

} // namespace corvane
