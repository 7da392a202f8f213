#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace corvane {

// One choice of a segmented control: its title, raised on the track while it is the one chosen.
class SegmentButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SegmentButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A press does not choose by itself: the owner says which segment is chosen.
    void nextCheckState() override { }
};

// A row of choices on one rounded track, as wide as its titles. Which one is chosen is the
// owner's to say (none at all is allowed): a press only reports itself.
class Segmented : public QWidget {
    Q_OBJECT
public:
    explicit Segmented(QWidget* parent = nullptr);

    SegmentButton* add(const QString& title, bool chosen);
    QList<QAbstractButton*> buttons() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QAbstractButton*> m_buttons;
};

} // namespace corvane
