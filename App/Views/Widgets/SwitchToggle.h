#pragma once

#include <QAbstractButton>

namespace corvane {

// A switch-style toggle without a visible label: the row's title names it (its accessible name).
// It shows a value it is given and asks for the other one when clicked, so what it shows always
// comes from the model, also when the model declines the change.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(const QString& name, QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    // Shows the value; never emits `flipped`.
    void setOn(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The user asked for `on`.
    void flipped(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on = false;
};

} // namespace corvane
