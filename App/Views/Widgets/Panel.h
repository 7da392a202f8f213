#pragma once

#include "Views/Widgets/PlainText.h"

#include <QWidget>

namespace corvane {

// A rounded rectangle with continuous corners behind its content: a fill, and optionally a border
// drawn inside its edge, each in a colour that follows the look.
class Panel : public QWidget {
    Q_OBJECT
public:
    Panel(qreal radius, Tint fill, Tint border = nullptr, qreal borderWidth = 1, QWidget* parent = nullptr);

    void setFill(Tint fill);
    Tint fill() const { return m_fill; }
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    Tint m_fill;
    Tint m_border;
    qreal m_borderWidth;
};

} // namespace corvane
