/*
 * Slides and fades the model's current toast in and out at the foot of its host. follow copies the
 * toast from NoticeState, layOut breaks the text and sets the size, and each step of the animation
 * goes through place, which alone sets opacity and position. An empty m_text means no toast, and
 * m_shown runs from 0, out of sight, to 1, at rest. Clicks only call the controllers; the view
 * leaves when the state reports the toast gone.
 */
#include "Views/Shell/ToastView.h"

#include "Model/NoticeState.h"
#include "Model/ReviewController.h"
#include "Model/SettingsController.h"
#include "Views/Shell/ShellTexts.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/Tone.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

namespace corvane {

namespace {

constexpr int padX = 16;
constexpr int padY = 9;
constexpr int gap = 10;
constexpr int symbolSide = 16;
constexpr int motionMs = 180;

QFont textFont()
{
    return systemFont(pointSize(TextStyle::callout), QFont::Medium);
}

// The text broken to `width`, at most two lines; the second line ends in an ellipsis when some
// text is left over.
QStringList twoLines(const QString& text, const QFont& font, int width)
{
    // The length of the first row serves below as the offset of the rest, so rows must come back
    // with their characters unchanged, spaces included.
    const QStringList rows = wrappedRows(text, font, width);
    if (rows.size() <= 1)
        return rows.isEmpty() ? rows : QStringList{ rows.first().trimmed() };
    // The rest of the text, however long, shares the second line.
    const QString rest = text.mid(rows.first().size()).simplified();
    return { rows.first().trimmed(), QFontMetrics(font).elidedText(rest, Qt::ElideRight, width) };
}

} // namespace

ToastView::ToastView(
    NoticeState& notices, ReviewController& reviewController, SettingsController& settingsController, QWidget* host)
    : QWidget(host)
    , m_notices(notices)
    , m_reviewController(reviewController)
    , m_settingsController(settingsController)
    , m_host(host)
{
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    m_undo = new QPushButton(ShellTexts::undo(), this);
    m_undo->setFlat(true);
    m_undo->setCursor(Qt::PointingHandCursor);
    m_undo->setFont(systemFont(pointSize(TextStyle::callout), QFont::DemiBold));
    m_undo->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    tone(m_undo, fixedColor(Qt::white), QPalette::ButtonText);
    connect(m_undo, &QPushButton::clicked, this, [this] {
        // Dismissed first: in the other order, a toast raised during the undo would be the one
        // dismissed.
        m_settingsController.dismissToast();
        m_reviewController.undo();
    });

    // The effect covers the whole widget, so the Undo button fades with the capsule.
    m_fade = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_fade);
    m_motion = new QVariantAnimation(this);
    m_motion->setDuration(motionMs);
    m_motion->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { place(value.toReal()); });
    // The motion ends both after coming in and after going out; only without a text is it the
    // latter.
    connect(m_motion, &QVariantAnimation::finished, this, [this] {
        if (m_text.isEmpty())
            hide();
    });

    // The toast lies in no layout, so it has to watch the host's size itself.
    m_host->installEventFilter(this);
    connect(&notices, &NoticeState::toastChanged, this, &ToastView::follow);
    connect(&notices, &NoticeState::toastIsErrorChanged, this, &ToastView::follow);
    connect(&notices, &NoticeState::toastUndoChanged, this, &ToastView::follow);
    hide();
    follow();
}

void ToastView::follow()
{
    const NoticeState& notices = m_notices;
    const QString wanted = notices.toast().value_or(QString());
    // Read before m_text is overwritten, as it tells whether a toast was up until now.
    const bool wasShown = !m_text.isEmpty();
    m_text = wanted;
    m_error = notices.toastIsError();
    // Comes before layOut, which leaves room for the button only if it is to be visible.
    m_undo->setVisible(!wanted.isEmpty() && notices.toastUndo());
    // When the toast goes, the old lines and size are kept, so it fades out with its words still
    // in it.
    if (!wanted.isEmpty()) {
        layOut();
        update();
    }
    const bool shown = !wanted.isEmpty();
    // One toast replaced by another is not animated, only centred again for its new width. A
    // motion under way goes on.
    if (shown == wasShown) {
        place(m_shown);
        return;
    }
    if (shown) {
        show();
        raise();
    }
    m_motion->stop();
    // Starts from where the toast is now: one dismissed at 0.4 goes back from 0.4 without a jump.
    m_motion->setStartValue(m_shown);
    m_motion->setEndValue(shown ? 1.0 : 0.0);
    m_motion->start();
}

void ToastView::layOut()
{
    const QFont font = textFont();
    const QFontMetrics metrics(font);
    // isVisible() would be false while the toast itself is still hidden; isVisibleTo asks only
    // about the button.
    const int undoWidth = m_undo->isVisibleTo(this) ? gap + m_undo->sizeHint().width() : 0;
    const int room = maxWidth - 2 * padX - symbolSide - gap - undoWidth;
    // The host may be narrower than the widest toast: at 400 pixels it allows 400 - 32 - 40 = 328.
    // The host's share does not fall below 80.
    const int available = std::min(room, std::max(m_host->width() - 2 * padX - 40, 80));
    m_lines = twoLines(m_text, font, available);
    int textWidth = 0;
    for (const QString& line : std::as_const(m_lines))
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    textWidth = std::min(textWidth, available);
    const int textHeight = int(m_lines.size()) * metrics.lineSpacing();
    // The button's height counts even when it is hidden, so the toast is no lower without Undo.
    const int contentHeight = std::max({ textHeight, symbolSide, m_undo->sizeHint().height() });
    m_size = QSize(2 * padX + symbolSide + gap + textWidth + undoWidth, 2 * padY + contentHeight);
    resize(m_size);
    if (m_undo->isVisibleTo(this)) {
        const QSize undo = m_undo->sizeHint();
        m_undo->setGeometry(
            m_size.width() - padX - undo.width(), (m_size.height() - undo.height()) / 2, undo.width(), undo.height());
    }
}

QSize ToastView::sizeHint() const
{
    return m_size;
}

QRect ToastView::textRect() const
{
    // Has to match the sums in layOut, or the lines broken there would not fit here.
    const int undoWidth = m_undo->isVisibleTo(this) ? gap + m_undo->width() : 0;
    return QRect(padX + symbolSide + gap, padY, width() - 2 * padX - symbolSide - gap - undoWidth, height() - 2 * padY);
}

void ToastView::place(qreal shown)
{
    m_shown = shown;
    m_fade->setOpacity(shown);
    // The y at rest. At 0 the shift below puts the top exactly on the host's bottom edge, so in a
    // host 600 high it starts at 600; at 0.5 it is halfway up.
    const int restY = m_host->height() - bottomGap - height();
    const int x = (m_host->width() - width()) / 2;
    // Comes up from below the window's bottom edge.
    const int y = int(restY + (1.0 - shown) * (bottomGap + height()));
    move(x, y);
}

bool ToastView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize) {
        // A toast on its way out keeps its size and is only moved.
        if (!m_text.isEmpty())
            layOut();
        place(m_shown);
    }
    return false;
}

void ToastView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the one pixel edge falls whole inside the widget.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = continuousRoundedRect(capsule, capsule.height() / 2);
    painter.fillPath(shape, capsuleColor());
    QColor edge(Qt::white);
    edge.setAlphaF(0.08f);
    painter.strokePath(shape, QPen(edge, 1));

    const QString symbol
        = m_error ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.circle.fill");
    const QRect symbolRect(padX, (height() - symbolSide) / 2, symbolSide, symbolSide);
    Icons::icon(symbol, m_error ? errorSymbolColor() : QColor(Qt::white)).paint(&painter, symbolRect);

    painter.setFont(textFont());
    painter.setPen(Qt::white);
    const QRect area = textRect();
    const QFontMetrics metrics(painter.font());
    const int block = int(m_lines.size()) * metrics.lineSpacing();
    // One line of 17 in an area of 24 starts 3 pixels down.
    int y = area.top() + (area.height() - block) / 2;
    for (const QString& line : std::as_const(m_lines)) {
        painter.drawText(
            QRect(area.left(), y, area.width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

void ToastView::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the toast leaves it up, so a press can still be taken back.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_settingsController.dismissToast();
}

} // namespace corvane
