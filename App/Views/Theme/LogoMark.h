#pragma once

#include <QIcon>
#include <QWidget>

namespace corvane {

// The product's mark drawn in code: a dark tile with a path that comes in from the left and forks
// into a bright upper branch and a grey lower one, each ending in a dot. The same fixed colours in
// either look.
class LogoMark : public QWidget {
    Q_OBJECT
public:
    explicit LogoMark(qreal size, QWidget* parent = nullptr);

    qreal size() const { return m_size; }
    void setSize(qreal size);

    QSize sizeHint() const override;
    // Draws the mark into the square of side `side` at the painter's origin.
    static void paint(QPainter& painter, qreal side);
    // The mark as the windows' icon, drawn at each size the window system asks for.
    static QIcon icon();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
};

} // namespace corvane
