#pragma once

#include <QWidget>

namespace corvane {

// The mark shown in place of a "Turn On" button once a permission is there: a check mark and
// "Allowed" in the standard green.
class PermissionOK : public QWidget {
    Q_OBJECT
public:
    explicit PermissionOK(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvane
