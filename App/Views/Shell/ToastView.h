#pragma once

#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPushButton;
class QVariantAnimation;

namespace corvane {

class NoticeState;
class ReviewController;
class SettingsController;

// The latest one-line outcome, on a dark capsule at the bottom centre of the window it is laid
// over, with Undo when the outcome can be undone. It shows whatever the model's toast holds and
// goes when that is cleared; a click on it (not on Undo) clears it. The same dark capsule and white
// text in either look.
class ToastView : public QWidget {
    Q_OBJECT
public:
    // `host`: the widget it is laid over; it follows the host's size.
    ToastView(NoticeState& notices, ReviewController& reviewController, SettingsController& settingsController,
        QWidget* host);

    // What it shows now; empty while no toast is up.
    QString text() const { return m_text; }
    bool isError() const { return m_error; }
    QPushButton* undoButton() const { return m_undo; }
    // The text as drawn: at most two lines, the second cut short when the text is longer.
    QStringList lines() const { return m_lines; }

    static constexpr int maxWidth = 640;
    static constexpr int bottomGap = 20;
    static QColor capsuleColor() { return QColor(27, 27, 25); }
    static QColor errorSymbolColor() { return QColor(255, 138, 122); }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow();
    void layOut();
    void place(qreal shown);
    QRect textRect() const;

    NoticeState& m_notices;
    ReviewController& m_reviewController;
    SettingsController& m_settingsController;
    QWidget* m_host;
    QPushButton* m_undo;
    QGraphicsOpacityEffect* m_fade;
    QVariantAnimation* m_motion;
    QString m_text;
    bool m_error = false;
    QStringList m_lines;
    QSize m_size;
    qreal m_shown = 0;
};

} // namespace corvane
