#pragma once

#include <QToolButton>

namespace corvane {

// A button that opens its menu and shows the choice made in it: the title, then, a little apart,
// an up-and-down chevron, on a quiet rounded face that darkens under the pointer. The title is
// drawn as given ("&&" shows one "&").
class PopUpButton : public QToolButton {
    Q_OBJECT
public:
    explicit PopUpButton(QWidget* parent = nullptr);

    static constexpr int padX = 8;
    // Between the title and the chevron.
    static constexpr int gap = 6;
    static constexpr int chevronSide = 10;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString shownText() const;
};

} // namespace corvane
