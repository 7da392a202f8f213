#pragma once

#include <QToolButton>
#include <QWidget>

namespace corvane {

class TextLabel;

// A daily cap with its stepper: "20 a day" in the secondary colour, then an up and a down arrow on
// a bordered face, which ask for one more or one less within 0 and the maximum. It shows the value
// it is given.
class DayStepper : public QWidget {
    Q_OBJECT
public:
    DayStepper(const QString& name, qint64 maximum, QWidget* parent = nullptr);

    qint64 value() const { return m_value; }
    qint64 maximum() const { return m_maximum; }
    // Shows the value; never emits `stepped`.
    void setValue(qint64 value);
    QString text() const;
    QToolButton* up() const { return m_up; }
    QToolButton* down() const { return m_down; }
    // Where the arrows' face is drawn.
    QRect arrowsFace() const;

Q_SIGNALS:
    // The user asked for this value, already within range.
    void stepped(qint64 value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    qint64 m_value = 0;
    qint64 m_maximum;
    TextLabel* m_label;
    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace corvane
