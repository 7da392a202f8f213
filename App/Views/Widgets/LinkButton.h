#pragma once

#include <QAbstractButton>

namespace corvane {

// A button that reads as a link: its title in the accent colour with no frame, optionally after
// a symbol. The whole title takes clicks.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& title, QWidget* parent = nullptr);
    LinkButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

} // namespace corvane
