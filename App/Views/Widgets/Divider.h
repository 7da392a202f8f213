#pragma once

#include <QWidget>

namespace corvane {

// A hairline between two parts of a screen, across (horizontal) or down (vertical).
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_orientation;
};

} // namespace corvane
