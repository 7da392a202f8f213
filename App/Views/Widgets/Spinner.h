#pragma once

#include <QTimer>
#include <QWidget>

namespace corvane {

// An indeterminate progress indicator: a turning arc. It only turns while it is on screen.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(qreal size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal m_size;
    int m_angle = 0;
    QTimer m_timer;
};

} // namespace corvane
