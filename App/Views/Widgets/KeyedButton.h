#pragma once

#include "Views/Widgets/PrimaryButton.h"

namespace corvane {

class KeyCap;

// A primary button whose title is followed by the key that presses it.
class KeyedButton : public PrimaryButton {
    Q_OBJECT
public:
    KeyedButton(const QString& title, const QString& key, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeKey();

    KeyCap* m_key;
};

} // namespace corvane
