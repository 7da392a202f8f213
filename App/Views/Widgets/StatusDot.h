#pragma once

#include <QWidget>

namespace corvane {

// A small round light: green when all is well, amber when something wants attention. Fixed
// colours, the same in either look.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(bool ok, QWidget* parent = nullptr);

    bool ok() const { return m_ok; }
    void setOk(bool ok);
    QColor color() const;

    QSize sizeHint() const override { return { 8, 8 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_ok;
};

} // namespace corvane
